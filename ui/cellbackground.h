// Cells whose delegate draws more than text: what every cell has comes first.
#pragma once

class QPainter;
class QStyleOptionViewItem;

namespace lumo {

// Draws the cell's background, selection and focus as for any cell, without its text; cell is
// the delegate's option once initStyleOption filled it.
void drawCellBackground(QPainter* painter, QStyleOptionViewItem cell);

}  // namespace lumo

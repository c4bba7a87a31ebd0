// The tooltip of a table's cell: its whole text when the cell cuts it, then what the model says.
#pragma once

class QAbstractItemView;
class QHelpEvent;
class QStyleOptionViewItem;

namespace lumo {

// Shows it, as plain text, for the cell under the help event, or hides the last one where there
// is nothing to say. option is the view's own (initViewItemOption); for its viewportEvent.
bool showCellTooltip(const QAbstractItemView& view, QHelpEvent* help, QStyleOptionViewItem option);

}  // namespace lumo

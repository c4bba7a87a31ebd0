/*
 * Paints a view cell's background, selection and focus through the widget's style, without its
 * text; the option is a copy, so the caller's stays whole.
 */
#include "ui/cellbackground.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace lumo {

void drawCellBackground(QPainter* painter, QStyleOptionViewItem cell) {
    cell.text.clear();
    QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
}

}  // namespace lumo

/*
 * Paints the edit cell of every row from 1 down as a raised push button drawn by the widget's
 * style, and turns a left-button release inside that cell into editRequested with the cell's row
 * and column. Every other cell is painted and handled by the base delegate.
 */
#include "ui/editbuttondelegate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include "ui/devicetablemodel.h"
#include "ui/icons.h"

namespace lumo {

// Row 0 is never a button, so a cell at row 0 in ColumnEdit paints and reacts like any other text
// cell.
bool EditButtonDelegate::isEditButton(const QModelIndex& index) {
    return index.isValid() && index.row() >= 1 && index.column() == ColumnEdit;
}

void EditButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    if (!isEditButton(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Looked up once on first paint and shared by every row, so the theme is not asked again for
    // each cell.
    static const QIcon icon = documentCreateIcon();
    QStyleOptionButton button;
    button.rect = option.rect;
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    if (option.state & QStyle::State_MouseOver) {
        button.state |= QStyle::State_MouseOver;
    }
    button.icon = icon;
    button.iconSize = QSize(16, 16);
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
}

bool EditButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    if (!isEditButton(index)) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A release outside the cell, after a press dragged off it, emits nothing, as with a push
        // button.
        if (mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint())) {
            emit editRequested(index.row(), index.column());
            return true;
        }
    }
    // Presses and double clicks on the button are reported as handled, so the view does not act on
    // them; moves and other events go on to the view.
    return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
}

}  // namespace lumo

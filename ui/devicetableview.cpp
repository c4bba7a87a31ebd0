/*
 * Shows the device model in a table whose built-in headers are hidden, since model row 0 plays the
 * header. Column and row sizes come from constants, and input is turned into signals:
 * editRequested, copyRequested, menuRequested with a global point, and cellSelected. Only one cell
 * is selected at a time, and it changes only on Space or Select, or on a left click outside an
 * edit button. The selected cell is remembered in m_selected, so it is reselected after a model
 * reset and cellSelected fires only on a real move.
 */
#include "ui/devicetableview.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "ui/celltooltip.h"
#include "ui/devicecelldelegate.h"
#include "ui/devicetablemodel.h"

namespace lumo {
namespace {

// These widths follow the column order of TableColumn, from IP to the edit button.
constexpr int kColumnWidths[kTableColumns] = {180, 180, 200, 80, 40};
constexpr int kHeaderRowHeight = 36;
constexpr int kLastSizedRow = 255;  // later rows keep the default height

}  // namespace

DeviceTableView::DeviceTableView(DeviceTableModel* model, QWidget* parent)
    : QTableView(parent), m_model(model) {
    // setModel must run before applySizes, which asks this model for its row count.
    setModel(model);
    auto* delegate = new DeviceCellDelegate(this);
    setItemDelegate(delegate);
    // Clicks reach the view through the delegate; keyboard presses on an edit cell emit the same
    // signal below.
    connect(delegate, &DeviceCellDelegate::editRequested, this, &DeviceTableView::editRequested);

    // Row 0 of the model already holds the header text, so both header views are hidden.
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // No cell opens an editor; remarks are edited through editRequested instead.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setMouseTracking(true);
    setTabKeyNavigation(false);  // Tab leaves the table for the other controls, as everywhere else

    // A reset drops the selection and the sizes of rows that went away.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        applySizes();
        restoreSelection();
    });
    // Sizes are applied once here for the rows present now; later resets go through the lambda
    // above.
    applySizes();
}

void DeviceTableView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    // Copy is always consumed, even with no current cell, so the base class never copies anything
    // itself.
    if (event->matches(QKeySequence::Copy)) {
        if (current.isValid()) {
            emit copyRequested(current.row(), current.column());
        }
        event->accept();
        return;
    }
    const int key = event->key();
    // Shift+F10 opens the context menu at the focused cell, the same as the Menu key.
    if (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        requestMenuAtCurrentCell();
        event->accept();
        return;
    }
    const bool press =
        key == Qt::Key_Space || key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter;
    // Only an unmodified Space, Select, Return or Enter on an edit cell counts as a tap; with
    // modifiers the key goes to QTableView.
    if (press && event->modifiers() == Qt::NoModifier && DeviceCellDelegate::isEditButton(current)) {
        emit editRequested(current.row(), current.column());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DeviceTableView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (event->reason() != QContextMenuEvent::Mouse) {
        requestMenuAtCurrentCell();  // Qt puts the Menu key's menu at the pointer, wherever it is
        return;
    }
    const QModelIndex index = indexAt(event->pos());
    // Right clicks on the header row or outside any cell open no menu.
    if (index.isValid() && index.row() >= 1) {
        emit menuRequested(index.row(), index.column(), event->globalPos());
    }
}

void DeviceTableView::requestMenuAtCurrentCell() {
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() >= 1) {
        // The menu opens at the centre of the focused cell, mapped from viewport to screen
        // coordinates.
        emit menuRequested(current.row(), current.column(),
                           viewport()->mapToGlobal(visualRect(current).center()));
    }
}

bool DeviceTableView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return QTableView::viewportEvent(event);
    }
    QStyleOptionViewItem option;
    // The view's own item option gives showCellTooltip the font and style that the delegate
    // measures with.
    initViewItemOption(&option);
    return showCellTooltip(*this, static_cast<QHelpEvent*>(event), option);
}

QRect DeviceTableView::cellRect(int row, int column) const {
    // The rectangle is in viewport coordinates and is empty for an invalid or scrolled-out cell.
    return visualRect(m_model->index(row, column));
}

void DeviceTableView::moveSelectionTo(int row, int column) {
    const QModelIndex index = m_model->index(row, column);
    if (!index.isValid()) {
        return;
    }
    m_selected = QPoint(row, column);  // first: selectionChanged sees no move and says nothing
    // ClearAndSelect makes the cell both current and the only selected one.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void DeviceTableView::applySizes() {
    for (int column = 0; column < kTableColumns; ++column) {
        setColumnWidth(column, kColumnWidths[column]);
    }
    const int rows = m_model->rowCount();
    if (rows > 0) {
        // The header row gets its own height, and every device row from 1 up to kLastSizedRow gets
        // kDeviceRowHeight.
        setRowHeight(0, kHeaderRowHeight);
    }
    for (int row = 1; row < rows && row <= kLastSizedRow; ++row) {
        setRowHeight(row, kDeviceRowHeight);
    }
}

void DeviceTableView::restoreSelection() {
    // After the list shrinks, the remembered cell may no longer exist; then nothing is selected,
    // but m_selected is kept.
    const QModelIndex index = m_model->index(m_selected.x(), m_selected.y());
    if (index.isValid()) {
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    }
}

QItemSelectionModel::SelectionFlags DeviceTableView::selectionCommand(const QModelIndex& index,
                                                                      const QEvent* event) const {
    if (event == nullptr) {
        // Calls that come without an event never change the selection.
        return QItemSelectionModel::NoUpdate;
    }
    switch (event->type()) {
        case QEvent::KeyPress: {
            // Arrows move the focused cell; Space selects it.
            const int key = static_cast<const QKeyEvent*>(event)->key();
            // Arrow keys move focus without selecting; only Space or Select selects the focused
            // cell.
            return key == Qt::Key_Space || key == Qt::Key_Select ? QItemSelectionModel::ClearAndSelect
                                                                 : QItemSelectionModel::NoUpdate;
        }
        case QEvent::MouseButtonPress:
            // A tap on an edit button goes to the button, not to the selection; the right button
            // only opens the menu.
            return DeviceCellDelegate::isEditButton(index) ||
                           static_cast<const QMouseEvent*>(event)->button() != Qt::LeftButton
                       ? QItemSelectionModel::NoUpdate
                       : QItemSelectionModel::ClearAndSelect;
        // Releases, moves and every other event leave the selection alone.
        default: return QItemSelectionModel::NoUpdate;
    }
}

void DeviceTableView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTableView::selectionChanged(selected, deselected);
    if (selected.isEmpty()) {
        // A deselection alone does not change m_selected and emits nothing.
        return;
    }
    // Single selection leaves at most one index here.
    const QModelIndex index = selected.indexes().constFirst();
    const QPoint cell(index.row(), index.column());
    // Reselecting the same cell, as restoreSelection does after a reset, emits nothing.
    if (cell != m_selected) {
        m_selected = cell;
        emit cellSelected(cell.x(), cell.y());
    }
}

}  // namespace lumo

// The device table: fixed column widths and row heights, one selected cell that survives refreshes,
// and a callback only when the selection moves to another cell.
#pragma once

#include <QPoint>
#include <QTableView>

namespace lumo {

inline constexpr int kDeviceRowHeight = 28;

class DeviceTableModel;
class DeviceCellDelegate;

class DeviceTableView : public QTableView {
    Q_OBJECT

public:
    explicit DeviceTableView(DeviceTableModel* model, QWidget* parent = nullptr);

    // Row and column of the selected cell; (-1, -1) before the first selection.
    QPoint selectedCell() const { return m_selected; }

    // Geometry of a cell in the viewport's coordinates.
    QRect cellRect(int row, int column) const;

    // Lumo moves the selection itself (the rows changed under it): the cell is selected and made
    // current without cellSelected, so nothing is copied.
    void moveSelectionTo(int row, int column);

signals:
    void cellSelected(int row, int column);
    void editRequested(int row, int column);
    // Ctrl+C (the platform's copy keys) on the current cell.
    void copyRequested(int row, int column);
    // The context menu of a device row: a right click on it, or the Menu key or Shift+F10 on the
    // current cell; globalPos is where the menu goes.
    void menuRequested(int row, int column, const QPoint& globalPos);

protected:
    // Space or Return on an edit cell taps its button; the copy keys copy by the table's rules.
    void keyPressEvent(QKeyEvent* event) override;
    // A tooltip shows the full text of an elided cell, then whatever the model says of the cell.
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void applySizes();
    void requestMenuAtCurrentCell();
    void restoreSelection();

    DeviceTableModel* m_model;
    QPoint m_selected{-1, -1};
};

}  // namespace lumo

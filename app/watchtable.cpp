/*
 * Keeps the device table on the same devices when a new list comes in, and brings a watched
 * device's row forward when asked. swapInList records the MAC and IP under the selected and the
 * current cell, replaces the list with the remarks applied again, refreshes the model, then looks
 * those devices up and puts both cells back on them. showDeviceRow raises the window, and selects
 * and scrolls to the device only while the table shows the watched prefix. A device's row is its
 * position in the list plus one, so a row of 0 means no match.
 */
#include "app/watchtable.h"

#include <algorithm>
#include <functional>
#include <optional>

#include <QMainWindow>

#include "app/tableactions.h"
#include "ui/devicetablemodel.h"
#include "ui/devicetableview.h"

namespace lumo {
namespace {

// The MAC and IP, as printed, of the device at row; none when deviceAtRow gives null.
std::optional<MacAtIp> deviceIdAtRow(const WindowState& state, int row) {
    const Device* shown = deviceAtRow(state, row);
    return shown != nullptr ? std::optional<MacAtIp>({shown->MAC, shown->IP}) : std::nullopt;
}

// The row of the first device that matches; 0 when none does.
int rowWhere(const WindowState& state, const std::function<bool(const Device&)>& matches) {
    const auto found = std::find_if(state.devices.begin(), state.devices.end(), matches);
    // The device at index 2 gives row 3; 0 is kept for no match.
    return found != state.devices.end() ? static_cast<int>(found - state.devices.begin()) + 1 : 0;
}

// The row showing device, its MAC as printed, now; 0 when none does.
int rowOf(const WindowState& state, const MacAtIp& device) {
    return rowWhere(
        state, [&](const Device& shown) { return shown.MAC == device.first && shown.IP == device.second; });
}

}  // namespace

void swapInList(WindowState& state, const std::vector<Device>& devices) {
    DeviceTableView& table = *state.table;
    // Both cells are read before the list changes: after the refresh the same row may hold another
    // device.
    const QPoint selectedCell = table.selectedCell();
    const QModelIndex current = table.currentIndex();
    const std::optional<MacAtIp> selected = deviceIdAtRow(state, selectedCell.x());
    const std::optional<MacAtIp> atCurrent = deviceIdAtRow(state, current.row());

    state.devices = devices;  // a copy: the session still reads its own
    for (Device& device : state.devices) {
        const auto remark = state.remarks.find(device.MAC);
        // Remarks come from state.remarks as they stand now and replace whatever the incoming list
        // carried; a MAC with none gets an empty remark.
        device.Remark = remark != state.remarks.end() ? remark->second : std::string();
    }
    state.refreshTable();

    // A selected device that is no longer listed gives 0, and the selection stays as the refresh
    // left it.
    if (const int row = selected ? rowOf(state, *selected) : 0; row > 0) {
        table.moveSelectionTo(row, selectedCell.y());
    }
    if (const int row = atCurrent ? rowOf(state, *atCurrent) : 0; row > 0) {
        // NoUpdate moves the current index without touching the selection that was just restored.
        table.selectionModel()->setCurrentIndex(state.tableModel->index(row, current.column()),
                                                QItemSelectionModel::NoUpdate);
    }
}

void showDeviceRow(WindowState& state, const std::string& watchedPrefix, const MacAtIp& device) {
    QMainWindow& window = *state.myWindow;
    if (window.isMinimized()) {
        window.showNormal();
    }
    window.raise();
    window.activateWindow();
    // The window still comes up, but the table shows another network, so no row is picked.
    if (state.scannedPrefix != watchedPrefix) {
        return;
    }
    const int row = rowWhere(state, [&](const Device& shown) {
        return historyMacKey(shown.MAC) == device.first && shown.IP == device.second;  // the history's form
    });
    if (row > 0) {
        // The selection goes to the IP column, whatever column was selected before.
        state.table->moveSelectionTo(row, ColumnIp);
        state.table->scrollTo(state.tableModel->index(row, ColumnIp));
    }
}

}  // namespace lumo

#include "app/tableactions.h"

#include <algorithm>

#include <QClipboard>
#include <QGuiApplication>
#include <QMainWindow>

#include "store/remarkfile.h"
#include "ui/devicetablemodel.h"
#include "ui/remarkdialog.h"
#include "ui/toast.h"

namespace lumo {
namespace {

const Device* deviceAtRow(const WindowState& state, int row) {
    const auto element = static_cast<std::size_t>(row - 1);
    return row >= 1 && element < state.devices.size() ? &state.devices[element] : nullptr;
}

// The row's device if it still has mac; else, when a scan has changed the rows since the form
// opened, the first device with that MAC.
Device* deviceWithMac(WindowState& state, int row, const std::string& mac) {
    const auto element = static_cast<std::size_t>(row - 1);
    if (row >= 1 && element < state.devices.size() && state.devices[element].MAC == mac) {
        return &state.devices[element];
    }
    const auto found = std::find_if(state.devices.begin(), state.devices.end(),
                                    [&](const Device& device) { return device.MAC == mac; });
    return found != state.devices.end() ? &*found : nullptr;
}

}  // namespace

void onCellSelected(WindowState& state, int row, int column) {
    const Device* shown = deviceAtRow(state, row);
    if (shown == nullptr || column >= ColumnStatus) {
        return;
    }
    const std::string& text = column == ColumnIp    ? shown->IP
                              : column == ColumnMac ? shown->MAC
                                                    : shown->Remark;
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    showToast(state.myWindow.get(), QString::fromUtf8(kCopyNotice));
}

void openRemarkDialog(WindowState& state, int row) {
    const Device* shown = deviceAtRow(state, row);
    if (shown == nullptr) {
        return;
    }
    const Device dev = *shown;
    openRemarkForm(state.myWindow.get(), QString::fromStdString(dev.IP), QString::fromStdString(dev.Remark),
                   [&state, dev, row](bool ok, const QString& text) {
                       onRemarkSubmitted(state, ok, dev, row, text.toStdString());
                   });
}

void onRemarkSubmitted(WindowState& state, bool ok, const Device& dev, int row, const std::string& text) {
    if (!ok) {
        return;
    }
    if (Device* target = deviceWithMac(state, row, dev.MAC)) {
        target->Remark = text;
    }
    saveRemark(state.remarks, dev.MAC, text);  // a failure is logged, and the map keeps the change
    state.refreshTable();
}

}  // namespace lumo

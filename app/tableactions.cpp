#include "app/tableactions.h"

#include <algorithm>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>

#include "app/exportfile.h"
#include "app/historycontrol.h"
#include "app/namescontrol.h"
#include "app/watchmenu.h"
#include "export/devicecsv.h"
#include "store/remarkfile.h"
#include "ui/devicetablemodel.h"
#include "ui/errormessage.h"
#include "ui/remarkdialog.h"
#include "ui/toast.h"

namespace lumo {
namespace {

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

// A remark on one line of a tab-separated row: its tabs and line breaks as spaces.
std::string onOneLine(std::string text) {
    for (const std::string_view lineBreak : {"\t", "\n", "\r", "\u2028", "\u2029"}) {
        for (std::size_t at; (at = text.find(lineBreak)) != std::string::npos;) {
            text.replace(at, lineBreak.size(), 1, ' ');
        }
    }
    return text;
}

}  // namespace

// why is a text of the remark file's, shown as it is: the message box shows plain text only.
QString remarkNotSavedText(const std::string& why) {
    return QStringLiteral("Remark not saved/备注未保存: %1: %2")
        .arg(QDir::current().absoluteFilePath(QString::fromLatin1(kRemarkFileName)),
             QString::fromStdString(why));
}

const Device* deviceAtRow(const WindowState& state, int row) {
    const auto element = static_cast<std::size_t>(row - 1);
    return row >= 1 && element < state.devices.size() ? &state.devices[element] : nullptr;
}

void openTableMenu(WindowState& state, int row, const QPoint& globalPos) {
    if (state.scanRunning || !state.scanned || deviceAtRow(state, row) == nullptr) {
        return;
    }
    auto* menu = new QMenu(state.myWindow.get());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QString::fromUtf8(kCopyRowAction), menu,
                    [&state, row, mac = deviceAtRow(state, row)->MAC] {
                        if (const Device* shown = deviceWithMac(state, row, mac)) {
                            copyRow(state, *shown);
                        }
                    });
    menu->addAction(QString::fromUtf8(kExportAction), menu, [&state] { exportDevices(state); });
    menu->addAction(QString::fromUtf8(kHistoryAction), menu, [&state] { openHistoryWindow(state); })
        ->setEnabled(state.history != nullptr);  // a history that is off opens to say why
    addWatchMenu(state, menu);
    const Device& device = *deviceAtRow(state, row);
    const auto history = state.scanHistory.find({device.MAC, device.IP});
    addTellMeAction(state, menu, state.scannedPrefix, device.MAC,
                    tellMeOf(state, state.scannedPrefix, device,
                             history != state.scanHistory.end() && history->second.tellMe));
    menu->popup(globalPos);
}

void copyRow(WindowState& state, const Device& shown) {
    // Spreadsheets paste a tab-separated line as cells: each is guarded as the CSV export guards it.
    const std::string line = spreadsheetText(shown.IP) + '\t' + spreadsheetText(shown.MAC) + '\t' +
                             spreadsheetText(onOneLine(shown.Remark)) + '\t' +
                             (shown.Online ? "true" : "false");
    QGuiApplication::clipboard()->setText(QString::fromStdString(line));
    showToast(state.myWindow.get(), QString::fromUtf8(kCopyNotice));
}

void exportDevices(WindowState& state) {
    if (state.scanRunning || !state.scanned) {
        return;
    }
    writeExportFile(
        state, state.myWindow.get(), state.devices.size(),
        devicesCsv(
            state.devices,
            [&state](const Device& device) { return vendorCsvText(state.vendors->lookup(device.MAC)); },
            [&state](const Device& device) { return namesOf(state, device).first(); }));
}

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
                   QString::fromStdString(namesOf(state, dev).first()),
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
    // The row and the map keep the text even when the file refuses it, until the window closes.
    const std::string error = saveRemark(state.remarks, dev.MAC, text);
    state.refreshTable();
    if (!error.empty()) {
        showErrorMessage(state.myWindow.get(), remarkNotSavedText(error));
    }
}

}  // namespace lumo

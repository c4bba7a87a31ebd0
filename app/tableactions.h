// What the device table's cells do: copy on selection, edit a remark from the row's button.
#pragma once

#include <QPoint>
#include <QString>

#include "app/windowstate.h"

namespace lumo {

inline constexpr const char* kCopyRowAction = "Copy row/复制行";
inline constexpr const char* kHistoryAction = "Device history…/设备历史…";

// The device a table row shows; nullptr for the header row and rows past the list.
const Device* deviceAtRow(const WindowState& state, int row);

void onCellSelected(WindowState& state, int row, int column);

// The edit button of row: works on the device as the row shows it now.
void openRemarkDialog(WindowState& state, int row);

// The context menu of a device row at globalPos: "Copy row/复制行", "Export CSV…/导出 CSV…", "Device
// history…/设备历史…", the watch's submenu and the row's "tell me" item.
// Nothing while a scan runs or before the first.
void openTableMenu(WindowState& state, int row, const QPoint& globalPos);

// The row of shown (IP, MAC, remark and true/false, tab-separated) on the clipboard, with the
// notice. The menu finds its device again: a watch scan may change the rows while it is open.
void copyRow(WindowState& state, const Device& shown);

// Every device of the last scan to a CSV file the user chooses; a failure says why in a message.
void exportDevices(WindowState& state);

// "Remark not saved/备注未保存: " with the remark file's path and why, a text of the remark file's.
QString remarkNotSavedText(const std::string& why);

// Save: the row (if it still shows that MAC, else the row that does), the map and the file, the table;
// when the file could not be saved, a message says so and why, and the row and the map keep the text.
void onRemarkSubmitted(WindowState& state, bool ok, const Device& dev, int row, const std::string& text);

}  // namespace lumo

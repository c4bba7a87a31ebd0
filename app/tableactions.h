// What the device table's cells do: copy on selection, edit a remark from the row's button.
#pragma once

#include "app/windowstate.h"

namespace lumo {

inline constexpr const char* kCopyNotice = "✅ Copy Success/复制成功";

void onCellSelected(WindowState& state, int row, int column);

// The edit button of row: works on the device as the row shows it now.
void openRemarkDialog(WindowState& state, int row);

// Save: the row (if it still shows that MAC, else the row that does), the map and the file, the table.
void onRemarkSubmitted(WindowState& state, bool ok, const Device& dev, int row, const std::string& text);

}  // namespace lumo

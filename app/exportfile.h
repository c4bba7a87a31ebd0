// Writing an export the user asked for: the file dialog, then the file whole or not at all.
#pragma once

#include <string>

#include "app/windowstate.h"

namespace lumo {

inline constexpr const char* kExportAction = "Export CSV…/导出 CSV…";

// Asks where to (starting at a time-stamped name in the working directory), then writes csv there
// whole or not at all; a failure says why in a message over parent.
void writeExportFile(WindowState& state, QWidget* parent, const std::string& csv);

}  // namespace lumo

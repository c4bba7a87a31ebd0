// Writing an export the user asked for: the file dialog, then the file whole or not at all.
#pragma once

#include <cstddef>
#include <string>

#include "app/windowstate.h"

namespace lumo {

inline constexpr const char* kExportAction = "Export CSV…/导出 CSV…";

// Asks where to (starting at a time-stamped name in the working directory), then writes csv, which
// holds rows rows below its header, there whole or not at all. Once written a notice over parent
// names the file and the rows; a failure says why in a message.
void writeExportFile(WindowState& state, QWidget* parent, std::size_t rows, const std::string& csv);

}  // namespace lumo

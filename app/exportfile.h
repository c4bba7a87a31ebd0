// Writing an export the user asked for: the file dialog, then the file whole or not at all.
#pragma once

#include <cstddef>
#include <string>

#include "app/windowstate.h"

class QDateTime;

namespace lumo {

inline constexpr const char* kExportAction = "Export CSV…/导出 CSV…";

// Where the file dialog opens: a time-stamped name in the user's documents folder where it exists,
// else in the home directory; never the working directory, which the menu's launcher keeps hidden.
QString suggestedExportPath(const QDateTime& now);

// Asks where to (starting at suggestedExportPath), then writes csv, which holds rows rows below
// its header, there whole or not at all. Once written a notice over parent names the file's whole
// path and the rows; a failure says why in a message.
void writeExportFile(WindowState& state, QWidget* parent, std::size_t rows, const std::string& csv);

}  // namespace lumo

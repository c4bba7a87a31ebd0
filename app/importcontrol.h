// Importing known devices from the history window: the file, its verdicts, then the user's word.
#pragma once

#include "app/windowstate.h"

namespace lumo {

inline constexpr const char* kImportAction = "Import known devices…/导入已知设备…";

// Asks for a file, shows its verdicts over parent before anything is written, and once the user
// says "Import/导入" saves the remarks as the window saves one and has the history mark the
// devices known, off the UI thread. A file that cannot be read, or is in no known format, says
// so in a message; "Cancel/取消" writes nothing.
void importKnownDevices(WindowState& state, QWidget* parent);

}  // namespace lumo

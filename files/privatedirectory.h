// Whether only this user can change what a directory holds, judged as ssh's StrictModes judges a
// home directory.
#pragma once

#include <string>

namespace lumo {

// Empty when directory (an open descriptor: what is judged is the directory itself, whatever its
// path now leads to) is owned by the effective user or root and writable by neither its group nor
// others; otherwise why not. A sticky directory writable by all, such as /tmp, is not private.
std::string privateDirectoryError(int directory);

}  // namespace lumo

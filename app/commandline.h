// What lumo answers before it makes its window: --help, --version, and the lack of a display.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumo {

// Where and what to say, then the exit status.
struct EarlyExit {
    int status = 0;
    std::string text;
    bool onStandardError = false;
};

// The answer for arguments (without the program's name) in this environment, or none when the
// window may start. -h/--help and -V/--version answer anywhere on the line; with no display for
// the platform Qt would choose, one line says so. Other arguments are Qt's or ignored, as ever.
std::optional<EarlyExit> answerBeforeWindow(const std::vector<std::string>& arguments);

}  // namespace lumo

#include "app/commandline.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "app/appidentity.h"

namespace lumo {
namespace {

// Debian's Qt starts xcb when nothing names a platform.
constexpr std::string_view kDefaultPlatform = "xcb";

const char* const kHelpText = R"(Usage: lumo [-h|--help] [-V|--version]
lumo is a desktop window that finds the devices on the local IPv4 network and keeps a remark for
each. Pick one of the computer's interfaces and press the scan button: lumo lists every device of
that interface's /24 network with its IP and MAC address, its maker and name, your remark and
whether it answered. Ctrl+H shows every device ever seen there; Ctrl+Q quits.

It keeps device_remarks.json, lumo.log and lumo-history.sqlite3 in the working directory. It needs
a display (DISPLAY or WAYLAND_DISPLAY); lumo-scan runs the same scan in a terminal, without one:
see lumo-scan --help.

  -h, --help     display this help and exit
  -V, --version  output version information and exit

Qt's own options (-platform, -style, ...) work as in every Qt program; other arguments are
ignored. SIGTERM, SIGINT and SIGHUP end lumo as closing its window does. See man lumo.
)";

const char* const kNoDisplayText =
    "lumo: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
    "lumo-scan scans from a terminal/没有可打开窗口的显示器；lumo-scan 可在终端中扫描\n";

bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Qt's spelling of its options: "--name" is "-name".
std::string_view qtOption(std::string_view argument) {
    return argument.size() > 2 && argument.substr(0, 2) == "--" ? argument.substr(1) : argument;
}

// The value of Qt's option name (-platform, -display), the last one given; empty when none.
std::string qtOptionValue(const std::vector<std::string>& arguments, std::string_view name) {
    std::string value;
    for (std::size_t at = 0; at + 1 < arguments.size(); ++at) {
        if (qtOption(arguments[at]) == name) {
            value = arguments[++at];
        }
    }
    return value;
}

// Qt's platforms that are clients of a display server, found through DISPLAY or WAYLAND_DISPLAY:
// xcb, wayland and its variants; name may carry ":options". The others (offscreen, minimal, vnc,
// linuxfb, eglfs, vkkhrdisplay) draw to memory, a socket or a device of their own.
bool platformNeedsDisplay(std::string_view name) {
    const std::string_view platform = name.substr(0, name.find(':'));
    return platform == "xcb" || platform.substr(0, 7) == "wayland";
}

// Qt tries each platform of a list "a;b" in turn: the window needs a display only when all do.
bool displayNeeded(const std::vector<std::string>& arguments) {
    std::string platforms = qtOptionValue(arguments, "-platform");
    if (platforms.empty()) {
        const char* named = std::getenv("QT_QPA_PLATFORM");
        platforms = named != nullptr ? named : "";
    }
    bool anyNamed = false;
    for (std::size_t start = 0; start <= platforms.size();) {
        const std::size_t end = std::min(platforms.find(';', start), platforms.size());
        const std::string_view name = std::string_view(platforms).substr(start, end - start);
        if (!name.empty()) {
            anyNamed = true;
            if (!platformNeedsDisplay(name)) {
                return false;
            }
        }
        start = end + 1;
    }
    return anyNamed || platformNeedsDisplay(kDefaultPlatform);
}

}  // namespace

std::optional<EarlyExit> answerBeforeWindow(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "-h" || argument == "--help") {
            return EarlyExit{0, kHelpText, false};
        }
        if (argument == "-V" || argument == "--version") {
            return EarlyExit{0, std::string(identity::kName) + ' ' + identity::kVersion + '\n', false};
        }
    }
    const bool hasDisplay =
        isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || !qtOptionValue(arguments, "-display").empty();
    if (!hasDisplay && displayNeeded(arguments)) {
        return EarlyExit{1, kNoDisplayText, true};
    }
    return std::nullopt;
}

}  // namespace lumo

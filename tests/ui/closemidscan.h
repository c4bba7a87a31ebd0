// The child process of the close-mid-scan tests: the real program, closed 300 ms after its scan began.
#pragma once

#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include "app/startup.h"

namespace lumo::testing {

inline constexpr const char* kCloseMidScanFlag = "--close-mid-scan";
inline constexpr const char* kCloseDuringArpFlag = "--close-during-arp";

[[noreturn]] inline void runAndCloseMidScan(int argc, char** argv, const StartupSeams& seams) {
    runLumo(argc, argv, seams, [](WindowState& state) {
        state.scanBtn->click();
        QTimer::singleShot(300, state.myWindow.get(), [&state] { state.myWindow->close(); });
    });
}

}  // namespace lumo::testing

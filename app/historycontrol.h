// The device history window as the main window opens it: filled from the history, refreshed when
// a scan is recorded, with the actions of its context menu.
#pragma once

#include "app/windowstate.h"

#include <QString>

namespace lumo {

inline constexpr const char* kCopyMacAction = "Copy MAC/复制 MAC";
inline constexpr const char* kWakeAction = "Wake up/唤醒";
inline constexpr const char* kWakeNotice = "Magic packet sent/已发送唤醒包";
inline constexpr const char* kOpenPageAction = "Open web page/打开网页";
inline constexpr const char* kForgetAction = "Forget/忘记";

// "Device history is off/设备历史已关闭: " and why.
QString historyOffText(const WindowState& state);

// Opens the history of the selected interface's network, or raises the window already open; with
// the history off, the window says why.
void openHistoryWindow(WindowState& state);

// Has the open history window filled anew once the history has been read, off the UI thread;
// nothing when none is open.
void refreshHistoryWindow(WindowState& state);

}  // namespace lumo

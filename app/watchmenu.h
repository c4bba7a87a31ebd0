// The watch's items of the context menus: "Watch this network/监视此网络" and "Tell me when it leaves
// or returns/离开或回来时通知我".
#pragma once

#include <functional>
#include <string>

#include "app/windowstate.h"

class QMenu;

namespace lumo {

inline constexpr const char* kWatchAction = "Watch this network/监视此网络";
inline constexpr const char* kWatchIntervalActions[] = {"Every minute/每分钟", "Every 5 minutes/每 5 分钟",
                                                        "Every 15 minutes/每 15 分钟", "Every hour/每小时"};
inline constexpr const char* kStopWatchAction = "Stop watching/停止监视";
inline constexpr const char* kTellMeAction = "Tell me when it leaves or returns/离开或回来时通知我";

// The submenu of the watch's intervals, the chosen one checked, and "Stop watching/停止监视"; greyed
// with the reason as its tooltip while the history is off or read-only.
void addWatchMenu(WindowState& state, QMenu* menu);

// The checkable item for mac on prefix's network, checked as tellMe says. A toggle goes to the
// history's worker, and then toggled (what is queued after it runs after the change). Greyed with
// the reason while the history is off or read-only.
void addTellMeAction(WindowState& state, QMenu* menu, const std::string& prefix, const std::string& mac,
                     bool tellMe, const std::function<void(bool on)>& toggled = {});

// The device's flag on prefix's network: the user's last choice in this window, else what the
// history said.
bool tellMeOf(const WindowState& state, const std::string& prefix, const Device& device, bool historySays);

// A choice made before the scan was recorded found no network to be kept on: it is kept now.
void keepTellMeChoices(WindowState& state, const std::string& prefix, const ScanHistory& recorded);

}  // namespace lumo

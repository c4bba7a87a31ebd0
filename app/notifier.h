// Where a watching window's notices go: the desktop's notification server, or whatever another
// platform's notification centre puts in its place.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "scan/watchnotices.h"

namespace lumo {

class Notifier {
public:
    virtual ~Notifier() = default;
    // Shows notice without waiting on the server; false when there is no notification server.
    virtual bool show(const WatchNotice& notice) = 0;
    // Called on the UI thread when the user picks "Show/查看" on a notice of one device.
    std::function<void(const MacAtIp& device)> onShowDevice;
    // Called on the UI thread once for each notice: error empty when the server showed it, else
    // why it did not (no server, an error, no answer in time), as plain text.
    std::function<void(const std::string& error)> onOutcome;
};

// The freedesktop notification server on the session bus: connected now, and anew at a notice once
// that bus has gone.
std::unique_ptr<Notifier> connectDesktopNotifier();

}  // namespace lumo

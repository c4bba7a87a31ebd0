// The sentences lumo-scan composes from what the core hands up: that no probe could be sent, that
// the history is off or only to be read.
#pragma once

#include <string>

namespace lumo {

// No probe could be sent: the setcap command for the helper found, or where it was looked for.
std::string unprobedMessage();

// The history is off for reason (History::offReason): in which directory, and where to run instead.
std::string historyOffMessage(const std::string& reason);

// The history is a newer lumo's, only read: for a watch, which must write it, or for a scan.
std::string historyReadOnlyMessage(bool watch);

}  // namespace lumo

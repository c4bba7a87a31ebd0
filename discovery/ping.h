// One ICMP echo request to one address, and the check that such probes can be sent at all.
#pragma once

#include <string>

namespace lumo {

// True when ip answered one echo request within one second. Every failure (no socket, no
// route, a malformed address) is simply no answer.
bool ping(const std::string& ip);

// Empty when an echo socket can be opened; otherwise one line naming the cause and the fix.
std::string echoSocketProblem();

}  // namespace lumo

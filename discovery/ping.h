// One ICMP echo request to one address from this process's own socket.
#pragma once

#include <string>

namespace lumo {

// True when ip answered one echo request within one second. Every failure (no socket, no
// route, a malformed address) is simply no answer.
bool ping(const std::string& ip);

}  // namespace lumo

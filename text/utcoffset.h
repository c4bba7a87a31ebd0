// A local time's offset from UTC as RFC 3339 writes it.
#pragma once

#include <string>

namespace lumo {

// "+08:00", "-03:30", "+05:45": whole minutes, seconds dropped. At offset zero "Z" when zeroAsZ,
// else "+00:00".
std::string utcOffsetText(long offsetSeconds, bool zeroAsZ);

}  // namespace lumo

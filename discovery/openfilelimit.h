#pragma once

namespace lumo {

// A sweep holds 254 sockets at once beside the window's own descriptors: raise the soft limit on
// open files to one below the hard limit, capped by the system's per-process maximum. Never lowers it.
void raiseOpenFileLimit();

}  // namespace lumo

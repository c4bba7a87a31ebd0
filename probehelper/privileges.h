#pragma once

#include <string>

namespace lumo {

// Gives up every capability for good and forbids gaining new ones through exec. Empty on
// success, else what failed.
std::string dropPrivileges();

// Asks for SIGKILL when the parent dies, then checks that parent (read at start) is still the
// parent: a parent's own request is cleared when a file with capabilities runs, and it may have
// died before ours was in place.
bool tieLifetimeTo(pid_t parent);

}  // namespace lumo

// Keeping a damaged file aside, as "NAME.damaged-20240307-091530", never over an earlier copy.
#pragma once

#include <sys/types.h>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// Both return the ending the copy's name adds to name: ".damaged-" and the local time when, then
// "-1", "-2", … where an earlier copy holds that name already. nullopt, with errno set, when no
// copy could be made.

// Writes content to a new file of that name in directory (mode as for open), flushed.
std::optional<std::string> keepDamagedCopy(int directory, const std::string& name, std::string_view content,
                                           mode_t mode, std::time_t when = std::time(nullptr));

// Moves name, and each name + companion that exists (a database's "-wal", "-shm"), to one common
// ending under which none of them stands yet, so that the companions still match their file. Where
// a companion cannot move, those moved already go back.
std::optional<std::string> moveDamagedAside(int directory, const std::string& name,
                                            std::initializer_list<std::string_view> companions,
                                            std::time_t when = std::time(nullptr));

}  // namespace lumo

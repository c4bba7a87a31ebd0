// Writing a whole buffer to a descriptor.
#pragma once

#include <string_view>

namespace lumo {

// Writes all of content at fd's position, again after a short write or a signal. False, with
// errno set, when a write fails; part of content may then be written.
bool writeAll(int fd, std::string_view content);

}  // namespace lumo

// Reading a file that should be a plain regular file, without ever blocking on something else.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace lumo {

struct RegularFile {
    enum class State { Missing, Read, Unusable };
    State state = State::Missing;
    std::string content;  // when Read
    std::string problem;  // when Unusable: why it could not be read
};

// Reads path whole when it is a regular file (a symlink to one included) of at most maxSize
// bytes. A FIFO, a device or a directory is never read: it is opened without blocking and
// examined first.
RegularFile readRegularFile(const std::string& path, std::size_t maxSize);

// Where a save to path must write: path itself, or the file at the end of its chain of symlinks
// (which need not exist yet). nullopt for a loop or a chain too long to follow.
std::optional<std::string> resolveSymlinks(const std::string& path);

}  // namespace lumo

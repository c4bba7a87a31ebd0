// Reading a file that should be a plain regular file, without ever blocking on something else.
#pragma once

#include <fcntl.h>
#include <cstddef>
#include <string>

namespace lumo {

struct RegularFile {
    enum class State { Missing, Read, Unusable };
    State state = State::Missing;
    std::string content;  // when Read
    std::string error;    // when Unusable: why it could not be read
};

// Reads path whole when it is a regular file (a symlink to one included) of at most maxSize
// bytes. Nothing else is ever opened for reading: a FIFO, a device or a directory is only looked
// at, since opening some of them does something.
RegularFile readRegularFile(const std::string& path, std::size_t maxSize);

// The same for name in directory (or AT_FDCWD), which is read only when it is no symlink.
RegularFile readRegularFileAt(int directory, const std::string& name, std::size_t maxSize);

}  // namespace lumo

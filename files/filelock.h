// Locks that lumo processes sharing a working directory take: a patient flock, and the exclusive
// lock around a save.
#pragma once

#include <chrono>
#include <string>

#include "files/uniquefd.h"

namespace lumo {

class FileLock {
public:
    // Locks lockName in directory (created if missing), waiting up to two seconds for another
    // holder. A lock file that is there but is no regular file of the user's own refuses the
    // lock. Where none is there and the directory takes no new file (read-only, or not the user's
    // to write), the lock is taken on fileName itself; when that is missing too, there is nothing
    // to share and the lock counts as held.
    FileLock(int directory, const std::string& lockName, const std::string& fileName);
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Empty when held; otherwise why not.
    const std::string& error() const { return m_error; }

private:
    UniqueFd m_fd;  // closing it releases the lock
    std::string m_error;
};

// Takes the flock operation (LOCK_EX or LOCK_SH) on fd, trying again every 10 ms while another
// holder's lock stands in the way, for at most patience. 0 once held, else the errno of the last
// try: EWOULDBLOCK when patience ran out.
int lockPatiently(int fd, int operation, std::chrono::milliseconds patience);

}  // namespace lumo

// An exclusive lock that lumo processes sharing a working directory take around a save.
#pragma once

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
    const std::string& problem() const { return m_problem; }

private:
    UniqueFd m_fd;  // closing it releases the lock
    std::string m_problem;
};

}  // namespace lumo

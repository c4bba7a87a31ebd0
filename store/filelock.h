// An exclusive lock that lumo processes sharing a working directory take around a save.
#pragma once

#include <string>

namespace lumo {

class FileLock {
public:
    // Locks lockPath (created if missing), waiting up to two seconds for another holder. Where the
    // file cannot be created (a read-only directory) there is nothing to share it through, and the
    // lock counts as held.
    explicit FileLock(const std::string& lockPath);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Empty when held; otherwise why not.
    const std::string& problem() const { return m_problem; }

private:
    int m_fd = -1;
    std::string m_problem;
};

}  // namespace lumo

// Locks that lumo processes sharing a working directory take: a patient flock, the exclusive lock
// around a save, and a byte lock whose type changes in one step.
#pragma once

#include <sys/types.h>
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

// An open-file-description lock of one byte of fd (F_OFD_SETLK): type F_WRLCK, F_RDLCK or F_UNLCK.
// It belongs to the descriptor's open file, not to the process, so closing another descriptor of
// the file does not drop it, and changing its type from F_WRLCK to F_RDLCK leaves no moment
// without one. 0 once held, else the errno: EAGAIN while another holder stands in the way.
int lockByte(int fd, off_t byte, short type);

// lockByte, trying again every 10 ms while another holder stands in the way, for at most patience.
int lockBytePatiently(int fd, off_t byte, short type, std::chrono::milliseconds patience);

}  // namespace lumo

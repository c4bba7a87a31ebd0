#include "files/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace lumo {
namespace {

// A save takes milliseconds; a holder past this is stuck, and the window must not wait on it.
constexpr auto kLockPatience = std::chrono::seconds(2);
constexpr auto kLockRetry = std::chrono::milliseconds(10);

// Calls tryOnce (0 or an errno) until it holds, fails otherwise than by another holder, or patience
// has run out.
template <typename TryOnce>
int retryWhileHeld(const TryOnce& tryOnce, std::chrono::milliseconds patience) {
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    for (;;) {
        const int error = tryOnce();
        if (error == 0 || (error != EWOULDBLOCK && error != EAGAIN && error != EACCES && error != EINTR) ||
            std::chrono::steady_clock::now() >= giveUp) {
            return error;
        }
        std::this_thread::sleep_for(kLockRetry);
    }
}

}  // namespace

int lockPatiently(int fd, int operation, std::chrono::milliseconds patience) {
    return retryWhileHeld([&] { return ::flock(fd, operation | LOCK_NB) == 0 ? 0 : errno; }, patience);
}

int lockByte(int fd, off_t byte, short type) {
#ifdef __APPLE__
    // No open-file-description locks: flock, whose change of type is not one step.
    const int operation = type == F_WRLCK ? LOCK_EX : type == F_RDLCK ? LOCK_SH : LOCK_UN;
    (void)byte;
    return ::flock(fd, operation | LOCK_NB) == 0 ? 0 : errno;
#else
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
#endif
}

int lockBytePatiently(int fd, off_t byte, short type, std::chrono::milliseconds patience) {
    return retryWhileHeld([&] { return lockByte(fd, byte, type); }, patience);
}

FileLock::FileLock(int directory, const std::string& lockName, const std::string& fileName) {
    constexpr const char* kNotOurs = "lock file: not a regular file of this user's";
    m_fd.reset(
        ::openat(directory, lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    bool ownLockFile = true;
    if (!m_fd) {
        const int openErrno = errno;
        struct stat planted {};
        if (::fstatat(directory, lockName.c_str(), &planted, AT_SYMLINK_NOFOLLOW) == 0) {
            m_error = kNotOurs;  // a link, or another user's file: either would turn locking off
            return;
        }
        if (errno != ENOENT || (openErrno != EACCES && openErrno != EROFS && openErrno != EPERM)) {
            m_error = std::string("lock file: ") + std::strerror(openErrno);
            return;
        }
        m_fd.reset(::openat(directory, fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!m_fd) {
            return;  // no file either: the save creates one, or fails saying why
        }
        ownLockFile = false;
    }
    struct stat status {};
    if (::fstat(m_fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        (ownLockFile && status.st_uid != ::geteuid())) {
        m_error = ownLockFile ? kNotOurs : "not a regular file";
        return;
    }
    if (const int error = lockPatiently(m_fd.get(), LOCK_EX, kLockPatience); error != 0) {
        m_error = error == EWOULDBLOCK ? std::string("locked by another lumo for too long")
                                       : std::string("lock: ") + std::strerror(error);
    }
}

}  // namespace lumo

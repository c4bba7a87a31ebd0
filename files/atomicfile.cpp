/*
 * Replaces a file through a temporary created beside it with O_EXCL. The temporary is written,
 * fsynced, closed and renamed over the target, and unlinked on any failure. replaceFileContent
 * first copies an existing file's owner and mode onto the temporary. It falls back to rewriting in
 * place when no temporary can be made or the owner cannot be kept; replaceFileWhole never falls
 * back. removeStaleTemporaries deletes leftover temporaries whose name, owner, age and process all
 * qualify.
 */
#include "files/atomicfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "files/uniquefd.h"
#include "files/writeall.h"

namespace lumo {
namespace {

constexpr std::string_view kTemporaryInfix = ".tmp.";

std::string failed(const char* step) {
    return std::string(step) + ": " + std::strerror(errno);
}

UniqueFd createTemporaryBeside(int directory, const std::string& name, std::string& tempName) {
    // The counter is shared by every call and thread, and together with the pid it keeps names
    // apart. A new name is tried, up to 100 times, only while EEXIST says the name is taken.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = name + std::string(kTemporaryInfix) + std::to_string(::getpid()) + "." +
                   std::to_string(counter++);
        // O_EXCL with mode 0644 lets the kernel apply the umask for us.
        UniqueFd fd(::openat(directory, tempName.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        // Any other error, such as EACCES in a read-only directory, ends the search, with errno
        // left for the caller's message.
        if (fd || errno != EEXIST) {
            return fd;
        }
    }
    return UniqueFd();
}

std::string writeInPlace(int directory, const std::string& name, std::string_view content) {
    // No O_TRUNC here, so nothing is lost before space is reserved. O_NONBLOCK keeps a FIFO from
    // blocking the open, and the fstat below rejects anything not regular.
    UniqueFd fd(::openat(directory, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        return failed("open");
    }
    struct stat status {};
    std::string error;
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        error = "not a regular file";
    } else if (!content.empty() &&
               (errno = ::posix_fallocate(fd.get(), 0, static_cast<off_t>(content.size()))) != 0) {
        error = failed("reserving space");  // nothing is truncated when the disk is full
    } else if (::ftruncate(fd.get(), static_cast<off_t>(content.size())) != 0) {
        error = failed("truncate");
    } else if (!writeAll(fd.get(), content)) {
        error = failed("write");
    } else if (::fsync(fd.get()) != 0) {
        error = failed("fsync");
    }
    // A deferred write error can surface at close, so it is checked, though an earlier error is
    // kept.
    if (::close(fd.release()) != 0 && error.empty()) {
        error = failed("close");
    }
    return error;
}

// Fills the temporary fd, made as tempName in directory, and renames it over name; on any failure
// the temporary is removed and name left as it was.
std::string writeAndRename(int directory, UniqueFd fd, const std::string& tempName, const std::string& name,
                           std::string_view content) {
    std::string error;
    if (!writeAll(fd.get(), content)) {
        error = failed("write");
    } else if (::fsync(fd.get()) != 0) {
        error = failed("fsync");
    }
    if (::close(fd.release()) != 0 && error.empty()) {
        error = failed("close");
    }
    // Renaming only after fsync and close succeed means a crash before this point leaves the old
    // file whole.
    if (error.empty() && ::renameat(directory, tempName.c_str(), directory, name.c_str()) != 0) {
        error = failed("rename");
    }
    if (!error.empty()) {
        ::unlinkat(directory, tempName.c_str(), 0);
    }
    return error;
}

// A temporary of an earlier save to base: "<base>.tmp.<pid>.<n>", the pid of a process gone, a
// regular file of the user's own, last written before before.
bool isOursAndStale(const std::string& base, const char* name, int directory, std::time_t before) {
    const std::string_view entry(name);
    // Example: base "a.conf" accepts "a.conf.tmp.4123.7". The suffix must be digits with exactly
    // one inner dot, a pid of at most nine digits and a non-empty counter.
    if (entry.size() <= base.size() + kTemporaryInfix.size() || entry.substr(0, base.size()) != base ||
        entry.substr(base.size(), kTemporaryInfix.size()) != kTemporaryInfix) {
        return false;
    }
    const std::string_view suffix = entry.substr(base.size() + kTemporaryInfix.size());  // pid.counter
    const std::size_t dot = suffix.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot + 1 == suffix.size() || dot > 9 ||
        suffix.find_first_not_of("0123456789.") != std::string_view::npos ||
        suffix.find('.', dot + 1) != std::string_view::npos) {
        return false;
    }
    struct stat status {};
    if (::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid() || status.st_mtime >= before) {
        return false;
    }
    const auto pid = static_cast<pid_t>(std::stol(std::string(suffix.substr(0, dot))));
    // Signal 0 sends nothing. Only ESRCH, meaning no process has that pid, makes the file stale;
    // EPERM means one still runs.
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

std::string replaceFileContent(int directory, const std::string& name, std::string_view content,
                               const struct stat* existing) {
    std::string tempName;
    UniqueFd fd = createTemporaryBeside(directory, name, tempName);
    if (!fd) {
        if (existing == nullptr) {
            return failed("create");
        }
        // The directory takes no new file; the file itself may still be written.
        return writeInPlace(directory, name, content);
    }
    if (existing != nullptr) {
        // fchown is tried only when the existing owner or group differ from this process's
        // effective IDs. If it fails, renaming would hand the file to a new owner, so the file is
        // written in place instead.
        if ((existing->st_uid != ::geteuid() || existing->st_gid != ::getegid()) &&
            ::fchown(fd.get(), existing->st_uid, existing->st_gid) != 0) {
            fd.reset();
            ::unlinkat(directory, tempName.c_str(), 0);
            return writeInPlace(directory, name, content);  // a new file would change hands
        }
        // Masking with 07777 keeps the setuid, setgid and sticky bits with the permissions, and
        // drops the file-type bits.
        if (::fchmod(fd.get(), existing->st_mode & 07777) != 0) {
            std::string error = failed("chmod");
            fd.reset();
            ::unlinkat(directory, tempName.c_str(), 0);
            return error;
        }
    }
    return writeAndRename(directory, std::move(fd), tempName, name, content);
}

std::string replaceFileWhole(int directory, const std::string& name, std::string_view content, mode_t mode) {
    std::string tempName;
    UniqueFd fd = createTemporaryBeside(directory, name, tempName);
    if (!fd) {
        return failed("create");
    }
    if (::fchmod(fd.get(), mode) != 0) {  // the mode asked for, whatever the umask
        std::string error = failed("chmod");
        fd.reset();
        ::unlinkat(directory, tempName.c_str(), 0);
        return error;
    }
    return writeAndRename(directory, std::move(fd), tempName, name, content);
}

void removeStaleTemporaries(int directory, const std::string& name, std::chrono::seconds age) {
    UniqueFd listed(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // fdopendir takes the descriptor only on success; until then listed still owns and closes it.
    DIR* listing = listed ? ::fdopendir(listed.get()) : nullptr;
    if (listing == nullptr) {
        return;
    }
    listed.release();  // closedir closes it
    // Example: an age of 3600 s at time T gives before = T - 3600, so only files last modified
    // over an hour ago qualify.
    const std::time_t before = std::time(nullptr) - static_cast<std::time_t>(age.count());
    while (const dirent* entry = ::readdir(listing)) {
        if (isOursAndStale(name, entry->d_name, directory, before)) {
            ::unlinkat(directory, entry->d_name, 0);
        }
    }
    ::closedir(listing);
}

}  // namespace lumo

/*
 * Replaces a file by writing a uniquely named temporary beside it, flushing it and renaming it
 * over the target. On any failure the temporary is unlinked and false is returned.
 */
#include "store/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>

namespace lumo {
namespace {

bool writeAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A zero-byte write would loop forever, so it counts as failure, like any error other than
        // EINTR.
        if (n <= 0) {
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int createTemporaryBeside(const std::string& path, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    // Up to 100 names are tried; only a name collision moves on, and any other open error returns
    // at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
        // O_EXCL with mode 0644 lets the kernel apply the umask for us.
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

}  // namespace

bool writeFileAtomically(const std::string& path, std::string_view content) {
    std::string tempPath;
    const int fd = createTemporaryBeside(path, tempPath);
    if (fd < 0) {
        return false;
    }
    struct stat existing {};
    bool ok = true;
    if (::stat(path.c_str(), &existing) == 0) {
        // An existing target's permission bits are copied so that the rename leaves them
        // unchanged.
        ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
    }
    ok = ok && writeAll(fd, content) && ::fsync(fd) == 0;
    // close runs even after a failed write, and a failing close also fails the save.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tempPath.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tempPath.c_str());
    }
    return ok;
}

}  // namespace lumo

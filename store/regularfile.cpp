/*
 * Reads a file only after checking, on the open descriptor, that it is a regular file within a
 * size limit. Also follows a path's symlinks one hop at a time to find where a save should write.
 */
#include "store/regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstring>

namespace lumo {
namespace {

constexpr int kMaxSymlinks = 40;

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

RegularFile readRegularFile(const std::string& path, std::size_t maxSize) {
    RegularFile file;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer. The checks below use fstat on
    // this descriptor, so they apply to the file actually opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A missing file stays Missing with no problem; every other open error makes it Unusable.
        if (errno != ENOENT) {
            file.state = RegularFile::State::Unusable;
            file.problem = std::strerror(errno);
        }
        return file;
    }
    struct stat status {};
    file.state = RegularFile::State::Unusable;
    if (::fstat(fd, &status) != 0) {
        file.problem = std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        file.problem = "not a regular file";
    } else if (static_cast<std::size_t>(status.st_size) > maxSize) {
        // maxSize is given in whole MiB: 64 << 20 reports 64.
        file.problem = "larger than " + std::to_string(maxSize >> 20) + " MiB";
    } else {
        file.state = RegularFile::State::Read;
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                file.state = RegularFile::State::Unusable;
                file.problem = std::strerror(errno);
                file.content.clear();
                break;
            }
            if (n == 0) {
                break;
            }
            file.content.append(buffer, static_cast<std::size_t>(n));
            if (file.content.size() > maxSize) {  // it grew while we read
                file.state = RegularFile::State::Unusable;
                file.problem = "larger than " + std::to_string(maxSize >> 20) + " MiB";
                file.content.clear();
                break;
            }
        }
    }
    ::close(fd);
    return file;
}

std::optional<std::string> resolveSymlinks(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < kMaxSymlinks; ++hop) {
        struct stat status {};
        // A path that lstat cannot examine, such as a final target that does not exist yet, ends
        // the chain as it stands.
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return current;
        }
        char target[PATH_MAX];
        // readlink does not terminate the string, so exactly n bytes are taken.
        const ssize_t n = ::readlink(current.c_str(), target, sizeof target - 1);
        if (n < 0) {
            return std::nullopt;
        }
        const std::string next(target, static_cast<std::size_t>(n));
        // A relative target is resolved against the link's own directory; directoryOf keeps the
        // trailing slash and is empty for a bare name.
        current = !next.empty() && next.front() == '/' ? next : directoryOf(current) + next;
    }
    return std::nullopt;
}

}  // namespace lumo

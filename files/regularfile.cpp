#include "files/regularfile.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "files/uniquefd.h"

namespace lumo {
namespace {

std::string tooLarge(std::size_t maxSize) {
    return "larger than " + std::to_string(maxSize >> 20) + " MiB";
}

// Opens name for reading only once it is known to be a regular file of at most maxSize bytes.
UniqueFd openIfRegular(int directory, const std::string& name, int followFlags, std::size_t maxSize,
                       RegularFile& file) {
    struct stat status {};
    const auto unusable = [&](std::string why) {
        file.state = RegularFile::State::Unusable;
        file.error = std::move(why);
        return UniqueFd();
    };
#ifdef O_PATH
    UniqueFd look(::openat(directory, name.c_str(), O_PATH | O_CLOEXEC | followFlags));
    if (!look || ::fstat(look.get(), &status) != 0) {
#else
    if (::fstatat(directory, name.c_str(), &status,
                  (followFlags & O_NOFOLLOW) != 0 ? AT_SYMLINK_NOFOLLOW : 0) != 0) {
#endif
        return errno == ENOENT ? UniqueFd() : unusable(std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return unusable("not a regular file");
    }
    if (static_cast<std::size_t>(status.st_size) > maxSize) {
        return unusable(tooLarge(maxSize));
    }
#ifdef O_PATH
    // The very file looked at, through its descriptor's magic link.
    UniqueFd fd(
        ::open(("/proc/self/fd/" + std::to_string(look.get())).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
#else
    UniqueFd fd(::openat(directory, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | followFlags));
#endif
    struct stat opened {};
    if (!fd || ::fstat(fd.get(), &opened) != 0) {
        return unusable(std::strerror(errno));
    }
    if (opened.st_dev != status.st_dev || opened.st_ino != status.st_ino) {
        return unusable("replaced while it was opened");
    }
    file.state = RegularFile::State::Read;
    return fd;
}

RegularFile readRegular(int directory, const std::string& name, int followFlags, std::size_t maxSize) {
    RegularFile file;
    const UniqueFd fd = openIfRegular(directory, name, followFlags, maxSize, file);
    if (!fd) {
        return file;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            file.state = RegularFile::State::Unusable;
            file.error = std::strerror(errno);
            file.content.clear();
            break;
        }
        if (n == 0) {
            break;
        }
        file.content.append(buffer, static_cast<std::size_t>(n));
        if (file.content.size() > maxSize) {  // it grew while we read
            file.state = RegularFile::State::Unusable;
            file.error = tooLarge(maxSize);
            file.content.clear();
            break;
        }
    }
    return file;
}

}  // namespace

RegularFile readRegularFile(const std::string& path, std::size_t maxSize) {
    return readRegular(AT_FDCWD, path, 0, maxSize);
}

RegularFile readRegularFileAt(int directory, const std::string& name, std::size_t maxSize) {
    return readRegular(directory, name, O_NOFOLLOW, maxSize);
}

}  // namespace lumo

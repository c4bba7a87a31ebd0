#include "files/ownlinks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstring>

namespace lumo {
namespace {

constexpr int kMaxSymlinks = 40;

#ifdef O_PATH
constexpr int kDirectoryOnly = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirectoryOnly = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

struct Split {
    std::string directory;  // empty: the one the name was relative to
    std::string name;
};

Split split(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {{}, path};
    }
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

struct Link {
    bool isLink = false;
    std::string target;
    std::string error;  // the name could not be examined; ENOENT is no problem
};

// What stands at name in directory, looked at without following it.
Link examine(int directory, const std::string& name) {
    Link link;
    struct stat status {};
#ifdef O_PATH
    const UniqueFd fd(::openat(directory, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    const bool seen = fd && ::fstat(fd.get(), &status) == 0;
#else
    const bool seen = ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
#endif
    if (!seen) {
        link.error = errno == ENOENT ? std::string() : std::strerror(errno);
        return link;
    }
    if (!S_ISLNK(status.st_mode)) {
        return link;
    }
    link.isLink = true;
    if (status.st_uid != ::geteuid()) {
        link.error = "a symbolic link of another user";
        return link;
    }
    char target[PATH_MAX];
#ifdef O_PATH
    const ssize_t n = ::readlinkat(fd.get(), "", target, sizeof target);
#else
    const ssize_t n = ::readlinkat(directory, name.c_str(), target, sizeof target);
#endif
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof target) {
        link.error = n < 0 ? std::strerror(errno) : "link target too long";
        return link;
    }
    link.target.assign(target, static_cast<std::size_t>(n));
    return link;
}

// Where a link at path to target leads, as a path.
std::string followedPath(const std::string& path, const std::string& target) {
    const std::size_t slash = path.rfind('/');
    if ((!target.empty() && target.front() == '/') || slash == std::string::npos) {
        return target;
    }
    return path.substr(0, slash + 1) + target;
}

}  // namespace

OwnPath resolveOwnLinks(const std::string& path) {
    OwnPath result;
    result.path = path;
    Split at = split(path);
    UniqueFd directory(::openat(AT_FDCWD, at.directory.empty() ? "." : at.directory.c_str(), kDirectoryOnly));
    for (int hop = 0; hop <= kMaxSymlinks; ++hop) {
        if (!directory) {
            result.error = std::strerror(errno);
            return result;
        }
        if (at.name.empty() || at.name == "." || at.name == "..") {
            result.error = "not a file name";
            return result;
        }
        const Link link = examine(directory.get(), at.name);
        if (!link.error.empty()) {
            result.error = link.error;
            return result;
        }
        if (!link.isLink) {
            result.directory = std::move(directory);
            result.name = std::move(at.name);
            return result;
        }
        result.path = followedPath(result.path, link.target);
        at = split(link.target);
        if (!at.directory.empty()) {
            const bool absolute = at.directory.front() == '/';
            directory = UniqueFd(
                ::openat(absolute ? AT_FDCWD : directory.get(), at.directory.c_str(), kDirectoryOnly));
        }
    }
    result.error = std::strerror(ELOOP);
    return result;
}

}  // namespace lumo

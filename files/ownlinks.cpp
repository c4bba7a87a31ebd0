/*
 * Turns a path into an open directory and the name within it, following symbolic links only where
 * the effective user owns them. resolve splits the path, opens its directory and examines the last
 * component; an own link there is replaced by its target, whose directory part is opened relative
 * to the link's directory. With directoriesToo, openDirectoryThroughOwnLinks walks every directory
 * component the same way, also accepting root's links. One hops counter, shared by both walks,
 * caps the links followed at 40 before ELOOP.
 */
#include "files/ownlinks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace lumo {
namespace {

constexpr int kMaxSymlinks = 40;

#ifdef O_PATH
// O_PATH opens a directory only to serve as the base of *at calls, needing no read permission on
// it.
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
        // For example "a/b" splits into "a" and "b", "/x" into "/" and "x", and "x" into an empty
        // directory and "x".
        return {{}, path};
    }
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

struct Link {
    bool isLink = false;
    std::string target;
    std::string error;  // the name could not be examined; ENOENT is no problem
};

// What stands at name in directory, looked at without following it; a link is followed when it is
// the user's own, or root's too when rootsToo.
Link examine(int directory, const std::string& name, bool rootsToo = false) {
    Link link;
    struct stat status {};
#ifdef O_PATH
    // O_PATH with O_NOFOLLOW gives a descriptor of the link itself, so the stat and the readlinkat
    // below concern one and the same entry even if the name is swapped in between.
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
    if (status.st_uid != ::geteuid() && !(rootsToo && status.st_uid == 0)) {
        link.error = "a symbolic link of another user";
        return link;
    }
    char target[PATH_MAX];
#ifdef O_PATH
    const ssize_t n = ::readlinkat(fd.get(), "", target, sizeof target);
#else
    const ssize_t n = ::readlinkat(directory, name.c_str(), target, sizeof target);
#endif
    // A result filling the whole buffer may have been cut short, so it counts as too long.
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
    // A relative target replaces the last component: "dir/link" to "f" gives "dir/f".
    return path.substr(0, slash + 1) + target;
}

// Opens the directory at path, relative to from, one component at a time: each link on the way
// is examined as the last component's are. hops counts the links followed, for ELOOP.
UniqueFd openDirectoryThroughOwnLinks(int from, const std::string& path, int& hops, std::string& error) {
    std::vector<std::string> ahead;  // the components still to walk, the next one last
    const auto push = [&ahead](const std::string& components) {
        std::vector<std::string> parts;
        for (std::size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
            end = components.find('/', start);
            parts.push_back(components.substr(start, end == std::string::npos ? end : end - start));
        }
        // Reversed so that the first component is popped first: pushing "a/b" onto nothing leaves
        // b, a. A link's target is pushed on top of what remains, so it is walked before the rest.
        ahead.insert(ahead.end(), parts.rbegin(), parts.rend());
    };
    UniqueFd directory(
        ::openat(path.front() == '/' ? AT_FDCWD : from, path.front() == '/' ? "/" : ".", kDirectoryOnly));
    push(path);
    while (directory && !ahead.empty()) {
        const std::string component = std::move(ahead.back());
        ahead.pop_back();
        // Empty components come from repeated or trailing slashes.
        if (component.empty() || component == ".") {
            continue;
        }
        const Link link = examine(directory.get(), component, true);
        if (!link.error.empty()) {
            error = link.error;
            return UniqueFd();
        }
        if (!link.isLink) {
            directory = UniqueFd(::openat(directory.get(), component.c_str(), kDirectoryOnly | O_NOFOLLOW));
        } else if (++hops > kMaxSymlinks) {
            errno = ELOOP;
            directory = UniqueFd();
        } else {
            // A relative target continues from the directory holding the link, which directory
            // still is; an absolute one restarts at the root.
            if (link.target.empty() || link.target.front() == '/') {
                directory = UniqueFd(::openat(AT_FDCWD, "/", kDirectoryOnly));
            }
            push(link.target);
        }
    }
    if (!directory) {
        error = std::strerror(errno);
    }
    return directory;
}

OwnPath resolve(const std::string& path, bool directoriesToo) {
    OwnPath result;
    result.path = path;
    Split at = split(path);
    int hops = 0;
    const auto openDirectory = [&](int from, const std::string& directory) {
        if (directoriesToo) {
            return openDirectoryThroughOwnLinks(from, directory.empty() ? "." : directory, hops,
                                                result.error);
        }
        const bool absolute = !directory.empty() && directory.front() == '/';
        return UniqueFd(::openat(absolute ? AT_FDCWD : from, directory.empty() ? "." : directory.c_str(),
                                 kDirectoryOnly));
    };
    UniqueFd directory = openDirectory(AT_FDCWD, at.directory);
    for (; hops <= kMaxSymlinks; ++hops) {
        if (!directory) {
            // A message already set by the component walk is kept over errno.
            result.error = result.error.empty() ? std::strerror(errno) : result.error;
            return result;
        }
        // A path ending in a slash, or naming . or .., leaves no file name to work with inside a
        // directory.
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
        // A target without a slash stays in the same directory; otherwise its directory part is
        // opened relative to the link's directory, an absolute one from the root.
        if (!at.directory.empty()) {
            directory = openDirectory(directory.get(), at.directory);
        }
    }
    result.error = std::strerror(ELOOP);
    return result;
}

}  // namespace

OwnPath resolveOwnLinks(const std::string& path) {
    return resolve(path, false);
}

OwnPath resolveOwnLinksAllTheWay(const std::string& path) {
    return resolve(path, true);
}

}  // namespace lumo

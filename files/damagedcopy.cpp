/*
 * Saves a damaged file under a name ending in ".damaged-", a local timestamp and, when needed, a
 * counter. Both entry points try up to 100 numbered endings for one time and take the first that
 * no existing entry holds. keepDamagedCopy creates and writes a new file exclusively;
 * moveDamagedAside renames a file and its companions under one shared ending. Creation and
 * renaming refuse existing names themselves, so an entry made by another process between a check
 * and the act is not overwritten.
 */
#include "files/damagedcopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "files/uniquefd.h"
#include "files/writeall.h"

namespace lumo {
namespace {

// Endings tried per timestamp: once copies 0 to 99 are all taken, both entry points give up with
// EEXIST.
constexpr int kMaxCopiesPerSecond = 100;

std::string endingAt(std::time_t when, int copy) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string ending = std::string(".damaged-") + stamp;
    // Copy 0 gets the bare stamp; copy 3 adds "-3" after it.
    if (copy != 0) {
        ending += '-' + std::to_string(copy);
    }
    return ending;
}

// rename that fails with EEXIST rather than replace to.
int renameNoReplace(int directory, const std::string& from, const std::string& to) {
#ifdef __APPLE__
    return ::renameatx_np(directory, from.c_str(), directory, to.c_str(), RENAME_EXCL);
#else
    if (::renameat2(directory, from.c_str(), directory, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // EINVAL or ENOSYS means the flag or the call is unsupported here; any other error, EEXIST
    // included, is final.
    if (errno != EINVAL && errno != ENOSYS) {
        return -1;
    }
    // A file system without the flag: a hard link refuses an existing name too.
    if (::linkat(directory, from.c_str(), directory, to.c_str(), 0) != 0) {
        return -1;
    }
    return ::unlinkat(directory, from.c_str(), 0);
#endif
}

bool isFree(int directory, const std::string& name) {
    struct stat status {};
    // Any error but ENOENT, such as EACCES, counts the name as taken.
    return ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

struct Move {
    std::string from;
    std::string to;
};

void moveBack(int directory, const std::vector<Move>& moved) {
    // The moves back report nothing; errno keeps the failure that made them necessary.
    const int error = errno;
    for (const Move& move : moved) {
        renameNoReplace(directory, move.to, move.from);
    }
    errno = error;
}

}  // namespace

std::optional<std::string> keepDamagedCopy(int directory, const std::string& name, std::string_view content,
                                           mode_t mode, std::time_t when) {
    for (int copy = 0; copy < kMaxCopiesPerSecond; ++copy) {
        const std::string ending = endingAt(when, copy);
        const std::string copyName = name + ending;
        UniqueFd fd(::openat(directory, copyName.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        // O_EXCL makes an existing name fail with EEXIST, which sends the loop to the next number
        // instead of writing over it.
        if (!fd && errno == EEXIST) {
            continue;
        }
        if (!fd) {
            return std::nullopt;
        }
        if (!writeAll(fd.get(), content) || ::fsync(fd.get()) != 0) {
            // The partial copy is removed, and errno is restored after close and unlink so that
            // the caller sees the write or fsync failure.
            const int error = errno;
            fd.reset();
            ::unlinkat(directory, copyName.c_str(), 0);
            errno = error;
            return std::nullopt;
        }
        return ending;
    }
    errno = EEXIST;
    return std::nullopt;
}

std::optional<std::string> moveDamagedAside(int directory, const std::string& name,
                                            std::initializer_list<std::string_view> companions,
                                            std::time_t when) {
    for (int copy = 0; copy < kMaxCopiesPerSecond; ++copy) {
        const std::string ending = endingAt(when, copy);
        const std::string stem = name + ending;
        // Every name the move will create is checked first, so the file and its companions end up
        // sharing one ending.
        bool free = isFree(directory, stem);
        for (const std::string_view companion : companions) {
            free = free && isFree(directory, stem + std::string(companion));
        }
        if (!free) {
            continue;
        }
        if (renameNoReplace(directory, name, stem) != 0) {
            if (errno == EEXIST) {
                continue;  // taken since it was looked at
            }
            return std::nullopt;
        }
        std::vector<Move> moved = {{name, stem}};
        for (const std::string_view companion : companions) {
            Move move{name + std::string(companion), stem + std::string(companion)};
            // ENOENT means that companion does not exist and is skipped; any other failure undoes
            // all moves so far, the main file's included.
            if (renameNoReplace(directory, move.from, move.to) == 0) {
                moved.push_back(std::move(move));
            } else if (errno != ENOENT) {
                moveBack(directory, moved);
                return std::nullopt;
            }
        }
        return ending;
    }
    errno = EEXIST;
    return std::nullopt;
}

}  // namespace lumo

/*
 * Loads and saves the remark map, saving under a lock file beside the target resolved by
 * resolveOwnLinks. Under the lock, stale temporaries are removed and an existing target is checked
 * and decoded. Its remarks go to a BuildContent callback, and the map the callback returns is
 * encoded and replaces the file. Each refusal is logged and returned as text.
 */
#include "store/remarkfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "files/atomicfile.h"
#include "files/damagedcopy.h"
#include "files/filelock.h"
#include "files/ownlinks.h"
#include "files/regularfile.h"
#include "logging/logger.h"
#include "store/remarkjson.h"

namespace lumo {
namespace {

constexpr std::size_t kMaxRemarkFileSize = std::size_t{64} << 20;
constexpr auto kStaleTemporaryAge = std::chrono::minutes(5);

using BuildContent = std::function<RemarkMap(const std::optional<RemarkMap>& current)>;

// Why the file at target may not be replaced; empty when it may. current is what it holds.
std::string inspectTarget(const OwnPath& target, const struct stat& status,
                          std::optional<RemarkMap>& current) {
    if (!S_ISREG(status.st_mode)) {
        return "not a regular file";
    }
    // The owner's write bit is checked first; faccessat then asks, with the effective ids, whether
    // this process may write there.
    if ((status.st_mode & S_IWUSR) == 0) {
        return "read-only";
    }
    if (::faccessat(target.directory.get(), target.name.c_str(), W_OK, AT_EACCESS) != 0) {
        return std::string("not writable: ") + std::strerror(errno);
    }
    const RegularFile file = readRegularFileAt(target.directory.get(), target.name, kMaxRemarkFileSize);
    if (file.state != RegularFile::State::Read) {
        return "could not be read: " + (file.error.empty() ? std::string("gone") : file.error);
    }
    current = decodeRemarks(file.content);
    // A file that does not decode is copied aside and then overwritten. current stays empty, so
    // build receives no file content. If no copy can be made, the save is refused.
    if (!current) {
        const std::optional<std::string> ending =
            keepDamagedCopy(target.directory.get(), target.name, file.content, status.st_mode & 0666);
        if (!ending) {
            return "did not decode, and its content could not be kept aside";
        }
        logInfo("remark file did not decode; its content is kept",
                {{"file", target.path}, {"copy", target.path + *ending}});
    }
    return {};
}

std::string save(const std::string& path, const BuildContent& build) {
    const auto refuse = [&](const std::string& why) {
        logInfo("remarks not saved", {{"file", path}, {"err", why}});
        return why;
    };
    const OwnPath target = resolveOwnLinks(path);
    if (!target.error.empty()) {
        return refuse(target.error);
    }
    const int directory = target.directory.get();
    // Held until save returns, so the cleanup, the read and the replacement all happen under one
    // exclusive lock.
    const FileLock lock(directory, target.name + ".lock", target.name);
    if (!lock.error().empty()) {
        return refuse(lock.error());
    }
    removeStaleTemporaries(directory, target.name, kStaleTemporaryAge);

    struct stat status {};
    // With AT_SYMLINK_NOFOLLOW a symlink at the resolved name is not followed, so inspectTarget
    // refuses it as not a regular file.
    const bool exists = ::fstatat(directory, target.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        return refuse(std::strerror(errno));
    }
    std::optional<RemarkMap> current;
    if (exists) {
        if (const std::string why = inspectTarget(target, status, current); !why.empty()) {
            return refuse(why);
        }
    }
    // The stat is passed only for an existing file, whose mode and owner carry over.
    const std::string error =
        replaceFileContent(directory, target.name, encodeRemarks(build(current)), exists ? &status : nullptr);
    if (!error.empty()) {
        return refuse(error);
    }
    return {};
}

}  // namespace

RemarkMap loadRemarks(const std::string& path) {
    const OwnPath target = resolveOwnLinks(path);
    if (!target.error.empty()) {
        return {};  // what a save would refuse to write is not taken in either
    }
    const RegularFile file = readRegularFileAt(target.directory.get(), target.name, kMaxRemarkFileSize);
    if (file.state != RegularFile::State::Read) {
        return {};
    }
    // A file that does not decode loads as an empty map.
    return decodeRemarks(file.content).value_or(RemarkMap{});
}

std::string saveRemarks(const RemarkMap& remarks, const std::string& path) {
    return save(path, [&](const std::optional<RemarkMap>&) { return remarks; });
}

std::string updateRemarks(RemarkMap& remarks, const RemarkChange& change, const std::string& path) {
    bool changed = false;
    // Entries from the file overwrite in-memory entries with the same MAC, and change is applied
    // after them. Remarks saved by another process therefore survive, and this change wins.
    const std::string error = save(path, [&](const std::optional<RemarkMap>& current) {
        if (current) {
            for (const auto& [mac, remark] : *current) {
                remarks[mac] = remark;
            }
        }
        change(remarks);
        changed = true;
        return remarks;
    });
    if (!changed) {
        change(remarks);  // refused before the file was read: the map keeps the change all the same
    }
    return error;
}

std::string saveRemark(RemarkMap& remarks, const std::string& mac, const std::string& remark,
                       const std::string& path) {
    // One remark set through updateRemarks, so it is merged with the file like any other change.
    return updateRemarks(
        remarks, [&](RemarkMap& edited) { edited[mac] = remark; }, path);
}

}  // namespace lumo

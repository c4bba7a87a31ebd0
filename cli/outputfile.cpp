/*
 * Sends a listing either to standard output or into a file that is replaced whole. For a file, the
 * path is resolved past the user's own links and its directory is checked for being private.
 * Temporaries older than the stale age are then cleared before the file is replaced. Failures come
 * back as "path: reason" strings, and writeListing turns them into a message on standard error and
 * a false result.
 */
#include "cli/outputfile.h"

#include <chrono>
#include <cstdio>

#include "cli/messages.h"
#include "files/atomicfile.h"
#include "files/ownlinks.h"
#include "files/privatedirectory.h"

namespace lumo {
namespace {

// Readable by the collector, which runs as another user.
constexpr mode_t kOutputMode = 0644;

// A run killed while writing leaves its temporary; the next run, a timer's interval later, clears it.
constexpr auto kStaleTemporaryAge = std::chrono::minutes(5);

}  // namespace

std::string writeOutputFile(const std::string& path, const std::string& text) {
    const OwnPath target = resolveOwnLinksAllTheWay(path);
    if (!target.error.empty()) {
        return path + ": " + target.error;
    }
    // The private check runs on the directory that was reached, not on the path as given, so a
    // link that leads elsewhere is judged by where it ends.
    if (const std::string shared = privateDirectoryError(target.directory.get()); !shared.empty()) {
        return target.path + ": " + shared;
    }
    // Clearing comes before the write, so a temporary abandoned by a killed run is removed only
    // once it is older than five minutes.
    removeStaleTemporaries(target.directory.get(), target.name, kStaleTemporaryAge);
    const std::string error = replaceFileWhole(target.directory.get(), target.name, text, kOutputMode);
    return error.empty() ? error : target.path + ": " + error;
}

std::string sharedOutputDirectoryError(const std::string& path) {
    // A path that cannot be resolved is not refused here; the later writeOutputFile reports it
    // with its reason.
    const OwnPath target = resolveOwnLinksAllTheWay(path);
    if (!target.error.empty()) {
        return {};
    }
    const std::string shared = privateDirectoryError(target.directory.get());
    return shared.empty() ? shared : target.path + ": " + shared;
}

bool writeStandardOutput(const std::string& text) {
    // The flush makes a failed write to a closed pipe show up now, rather than being lost in the
    // buffer.
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

bool writeListing(const std::string& path, const std::string& text) {
    if (path.empty()) {
        return writeStandardOutput(text);
    }
    const std::string error = writeOutputFile(path, text);
    if (!error.empty()) {
        tellOnStandardError(say(Message::OutputNotWritten, {error}));
    }
    return error.empty();
}

}  // namespace lumo

// Replacing a file's content so that neither a crash nor a full disk leaves it half written.
#pragma once

#include <sys/stat.h>
#include <chrono>
#include <string>
#include <string_view>

namespace lumo {

// Writes content to a new file beside path, flushes it and renames it over path, so a reader sees
// either the old file or the new one whole. An existing file (existing, from stat) keeps its
// permission bits, owner and group; a new one gets 0644 less the umask. Where the directory
// refuses the new file, or the owner could not be kept, path is written in place instead: its new
// length reserved first, then one write and a flush. Returns the error, empty on success; on
// failure an existing file is left as it was, except when the in-place write itself fails.
std::string replaceFileContent(const std::string& path, std::string_view content,
                               const struct stat* existing);

// Removes the temporary files that saves to path left behind when they were killed, once they are
// older than age; a save still under way elsewhere is younger than that.
void removeStaleTemporaries(const std::string& path, std::chrono::seconds age);

}  // namespace lumo

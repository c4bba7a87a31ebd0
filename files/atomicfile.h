// Replacing a file's content so that neither a crash nor a full disk leaves it half written.
#pragma once

#include <sys/stat.h>
#include <chrono>
#include <string>
#include <string_view>

namespace lumo {

// Writes content to a new file beside name in directory, flushes it and renames it over name, so a
// reader sees either the old file or the new one whole. An existing file (existing, from stat)
// keeps its permission bits, owner and group; a new one gets 0644 less the umask. Where the
// directory refuses the new file, or the owner could not be kept, the file is written in place
// instead: its new length reserved first, then one write and a flush. Returns the error, empty on
// success; on failure an existing file is left as it was, except when the in-place write itself
// fails.
std::string replaceFileContent(int directory, const std::string& name, std::string_view content,
                               const struct stat* existing);

// The same for a file that other programs pick up by its name: a new file of the user's own with
// exactly mode (the umask aside), renamed over name, or nothing at all. There is no in-place
// fallback, which a reader could catch half written. The temporary, "<name>.tmp.<pid>.<n>", does
// not end in name's own suffix, so that a reader picking files by it (*.prom) passes it by.
std::string replaceFileWhole(int directory, const std::string& name, std::string_view content, mode_t mode);

// Removes the temporary files that saves to name left behind in directory when they were killed:
// only the user's own, older than age, made by a process that no longer runs.
void removeStaleTemporaries(int directory, const std::string& name, std::chrono::seconds age);

}  // namespace lumo

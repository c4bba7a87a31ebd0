// Where lumo-scan's output goes: standard output, or with --output a file that another program
// picks up by its name, never half written.
#pragma once

#include <string>

namespace lumo {

// Replaces the file at path with text whole, mode 0644, through a temporary beside it that is
// renamed into place; reached through no symlink of another user, and only in a directory that no
// other user can write to (privateDirectoryError). Returns why it could not, as "path: reason",
// empty on success; then the file is left as it was.
std::string writeOutputFile(const std::string& path, const std::string& text);

// Why the directory that is to hold path is one that other users can write to, as "path: reason",
// for a refusal before any scan: a file another user planted at the name there would block every
// write, while the collector read theirs. Empty when the directory is private, cannot be reached
// yet (the write then says why), or path is empty (standard output).
std::string sharedOutputDirectoryError(const std::string& path);

// text on standard output, flushed; false when not all of it was written.
bool writeStandardOutput(const std::string& text);

// text on standard output when path is empty, else into the file at path as writeOutputFile does,
// saying on standard error why it could not; false then.
bool writeListing(const std::string& path, const std::string& text);

}  // namespace lumo

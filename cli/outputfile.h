// Where lumo-scan's output goes: standard output, or with --output a file that another program
// picks up by its name, never half written.
#pragma once

#include <string>

namespace lumo {

// Replaces the file at path with text whole, mode 0644, through a temporary beside it that is
// renamed into place; reached through no symlink of another user. Returns why it could not, as
// "path: reason", empty on success; then the file is left as it was.
std::string writeOutputFile(const std::string& path, const std::string& text);

// text on standard output, flushed; false when not all of it was written.
bool writeStandardOutput(const std::string& text);

// text on standard output when path is empty, else into the file at path as writeOutputFile does,
// saying on standard error why it could not; false then.
bool writeListing(const std::string& path, const std::string& text);

}  // namespace lumo

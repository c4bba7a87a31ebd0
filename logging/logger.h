// The process-wide log: "lumo.log" when it could be opened, standard error otherwise.
#pragma once

#include <string>
#include <string_view>

#include "logging/logformat.h"

namespace lumo {

inline constexpr const char* kLogFileName = "lumo.log";

// Opens path for appending (created 0644) and makes it the destination of every record. A symlink
// at path is not followed. Returns the error text, empty on success; on failure the destination
// stays as it was.
std::string openLogFile(const std::string& path);

// The same for name in directory (a descriptor, or AT_FDCWD); errors name the file as shownPath.
std::string openLogFileAt(int directory, const std::string& name, const std::string& shownPath);

// The same for path, reached through none but the user's own symlinks (see resolveOwnLinks).
std::string openOwnLogFile(const std::string& path);

// Drops every record from now on, until a log file is opened: for a command run from a timer,
// which should leave no log behind unless asked to.
void discardLog();

// Writes one INFO record.
void logInfo(std::string_view msg, const LogAttrs& attrs = {});

// A line written by another component (the ICMP client, the toolkit): an INFO record whose message
// is the line without its final line feed. Without a log file it goes to standard error as
// "2024/03/07 09:15:30 line".
void logLine(std::string_view line);

}  // namespace lumo

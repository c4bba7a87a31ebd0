// Running a system program found on the executable search path, without a shell, bounded in time
// and in how much of its output is taken.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// The first executable file called name in an absolute entry of PATH. Relative entries (".",
// an empty entry) are passed over, so a file in the working directory is never run by accident.
std::optional<std::string> findOnPath(const std::string& name);

// A regular file that this process may execute.
bool isExecutableFile(const std::string& path);

// Where findProgram looks after PATH: Debian keeps arp in /usr/sbin, outside an ordinary user's PATH.
inline const std::vector<std::string> kSystemProgramDirectories = {"/usr/sbin", "/sbin"};

// findOnPath, then the system directories.
std::optional<std::string> findProgram(const std::string& name);

// Replaces the system directories that findProgram falls back on; for tests that need a program
// to be missing.
void setSystemProgramDirectories(std::vector<std::string> directories);

struct ProgramLimits {
    std::chrono::milliseconds timeout;  // from the start until it has exited
    std::size_t maxOutput;              // bytes of standard output taken in all
};

// Takes the output as it arrives; returning false ends the reading early, and the run with it.
using OutputSink = std::function<bool(std::string_view chunk)>;

// Runs name (found by findProgram) with args, standard input from /dev/null and standard error
// discarded, the environment plus the given NAME=value settings, in a process group of its own.
// Once the program has exited, what is already in the pipe is read and the reading stops, even
// if a child of it still holds the pipe open. Returns the error, empty when the program exited with
// status 0 or the sink stopped the reading. Past its limits, or when the reading stops early, the
// whole process group is killed.
std::string runProgram(const std::string& name, const std::vector<std::string>& args,
                       const std::vector<std::string>& environmentOverrides, const ProgramLimits& limits,
                       const OutputSink& sink);

// runProgram for a program already found (path absolute); with withErrors its standard error is
// read with its output rather than discarded.
std::string runProgramAt(const std::string& path, const std::vector<std::string>& args,
                         const std::vector<std::string>& environmentOverrides, const ProgramLimits& limits,
                         const OutputSink& sink, bool withErrors = false);

}  // namespace lumo

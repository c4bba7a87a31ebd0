// Running a system program found on the executable search path, without a shell.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumo {

// The first executable file called name in an absolute entry of PATH. Relative entries (".",
// an empty entry) are passed over, so a file in the working directory is never run by accident.
std::optional<std::string> findOnPath(const std::string& name);

// findOnPath, then the system directories: Debian keeps arp in /usr/sbin, outside an ordinary
// user's PATH.
std::optional<std::string> findProgram(const std::string& name);

// Replaces the system directories that findProgram falls back on ({"/usr/sbin", "/sbin"}); for
// tests that need a program to be missing.
void setSystemProgramDirectories(std::vector<std::string> directories);

struct ProgramResult {
    std::string output;  // the whole standard output
    std::string error;   // empty when the program ran and exited with status 0
};

// Runs name (found by findProgram) with args, standard input from /dev/null and standard error
// discarded, the environment plus the given NAME=value settings, and waits for it to exit.
ProgramResult runProgram(const std::string& name, const std::vector<std::string>& args,
                         const std::vector<std::string>& environmentOverrides = {});

}  // namespace lumo

/*
 * Finds a program by name, first in the absolute PATH entries and then in a replaceable list of
 * system directories, and runs it without a shell through ChildProcess. runProgram reads the
 * child's output to its end, then waits for the child; a read error outranks the exit message, and
 * any error empties the output. The child gets this process's environment, with the caller's
 * NAME=value settings replacing same-named entries.
 */
#include "discovery/program.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "discovery/childprocess.h"

extern char** environ;

namespace lumo {
namespace {

// A function-local static, so setSystemProgramDirectories replaces the very vector that
// findProgram reads.
std::vector<std::string>& systemDirectories() {
    static std::vector<std::string> directories{"/usr/sbin", "/sbin"};
    return directories;
}

// Requires a regular file with some execute bit set in its mode, which access() also reports as
// executable.
bool isExecutableFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 0111) != 0 &&
           ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> findIn(std::string_view dir, const std::string& name) {
    // Empty or relative entries such as "" or "." are refused here, so only absolute directories
    // are searched.
    if (dir.empty() || dir.front() != '/') {
        return std::nullopt;
    }
    std::string candidate(dir);
    candidate += '/';
    candidate += name;
    return isExecutableFile(candidate) ? std::optional(candidate) : std::nullopt;
}

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& overrides) {
    std::vector<std::string> merged;
    // Example: with PATH=/bin inherited and overrides {"PATH=/x"}, the inherited PATH is dropped
    // and PATH=/x is appended after the kept entries.
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view current(*entry);
        const std::string_view name = current.substr(0, current.find('='));
        bool overridden = false;
        for (const std::string& setting : overrides) {
            overridden = overridden || std::string_view(setting).substr(0, setting.find('=')) == name;
        }
        if (!overridden) {
            merged.emplace_back(current);
        }
    }
    merged.insert(merged.end(), overrides.begin(), overrides.end());
    return merged;
}

}  // namespace

std::optional<std::string> findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string_view entries = path ? path : "";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = entries.find(':', start);
        // For "/bin::/usr/bin" the entries are "/bin", "" (refused by findIn) and "/usr/bin"; an
        // unset PATH yields a single empty entry and so no match.
        const std::string_view dir = entries.substr(start, end == std::string_view::npos ? end : end - start);
        if (auto found = findIn(dir, name)) {
            return found;
        }
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        start = end + 1;
    }
}

std::optional<std::string> findProgram(const std::string& name) {
    if (auto found = findOnPath(name)) {
        return found;
    }
    for (const std::string& dir : systemDirectories()) {
        if (auto found = findIn(dir, name)) {
            return found;
        }
    }
    return std::nullopt;
}

void setSystemProgramDirectories(std::vector<std::string> directories) {
    systemDirectories() = std::move(directories);
}

ProgramResult runProgram(const std::string& name, const std::vector<std::string>& args,
                         const std::vector<std::string>& environmentOverrides) {
    const std::optional<std::string> program = findProgram(name);
    if (!program) {
        return {{}, "exec: \"" + name + "\": executable file not found in $PATH"};
    }
    ChildProcess child({*program, args, mergedEnvironment(environmentOverrides), false});
    if (!child.error().empty()) {
        return {{}, child.error()};
    }
    ProgramResult result;
    for (;;) {
        const ChildProcess::Read read = child.readSome(result.output, ChildProcess::Clock::time_point::max());
        if (read == ChildProcess::Read::End) {
            break;
        }
        // Any outcome other than Data or End counts as a read failure, reported with errno as
        // readSome left it.
        if (read != ChildProcess::Read::Data) {
            result.error = std::string("read: ") + std::strerror(errno);
            break;
        }
    }
    // wait runs on every path past a successful start, even after a read error, whose message it
    // then does not replace.
    const std::string ended = child.wait();
    if (result.error.empty()) {
        result.error = ended;
    }
    if (!result.error.empty()) {
        result.output.clear();
    }
    return result;
}

}  // namespace lumo

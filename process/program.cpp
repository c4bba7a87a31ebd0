/*
 * Finds a system program by searching the absolute entries of PATH and then a replaceable list of
 * system directories. It runs the program as a ChildProcess, with the inherited environment merged
 * with the given overrides. runProgramAt reads the output pipe in short slices so that it can
 * notice the exit even while output keeps coming. It passes each chunk to the sink and enforces
 * one deadline and a cap on the total bytes. Any early return destroys the ChildProcess, and its
 * destructor kills the child's process group.
 */
#include "process/program.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "process/childprocess.h"

extern char** environ;

namespace lumo {
namespace {

// Copied from kSystemProgramDirectories on first use; setSystemProgramDirectories assigns to this
// same object.
std::vector<std::string>& systemDirectories() {
    static std::vector<std::string> directories = kSystemProgramDirectories;
    return directories;
}

std::optional<std::string> findIn(std::string_view dir, const std::string& name) {
    // For PATH "/usr/bin::bin", the empty entry and "bin" both give nullopt here, and only
    // /usr/bin is tried.
    if (dir.empty() || dir.front() != '/') {
        return std::nullopt;
    }
    std::string candidate(dir);
    candidate += '/';
    candidate += name;
    return isExecutableFile(candidate) ? std::optional(candidate) : std::nullopt;
}

constexpr auto kExitCheckInterval = std::chrono::milliseconds(20);

// %g drops trailing zeros: 1500 ms gives "timed out after 1.5 s" and 5000 ms gives "timed out
// after 5 s".
std::string timedOutText(std::chrono::milliseconds timeout) {
    const auto seconds = std::chrono::duration<double>(timeout).count();
    char text[64];
    std::snprintf(text, sizeof text, "timed out after %g s", seconds);
    return text;
}

// Keeps each inherited NAME=value whose NAME no override shares, then appends the overrides, so an
// override replaces a variable rather than duplicating it; an entry without '=' is compared as a
// whole. For example, PATH=/bin and LANG=x with the override LANG=C give PATH=/bin, LANG=C.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& overrides) {
    std::vector<std::string> merged;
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

// stat follows symlinks, so a link to an executable regular file qualifies; the mode needs some
// execute bit, and access checks this process's own right.
bool isExecutableFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 0111) != 0 &&
           ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string_view entries = path ? path : "";
    std::size_t start = 0;
    for (;;) {
        // The last piece runs to the end of the string: "/a:/b" tries "/a", then "/b". An unset
        // PATH gives one empty entry, which findIn rejects.
        const std::size_t end = entries.find(':', start);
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

std::string runProgram(const std::string& name, const std::vector<std::string>& args,
                       const std::vector<std::string>& environmentOverrides, const ProgramLimits& limits,
                       const OutputSink& sink) {
    const std::optional<std::string> program = findProgram(name);
    if (!program) {
        return "exec: \"" + name + "\": executable file not found in $PATH";
    }
    return runProgramAt(*program, args, environmentOverrides, limits, sink);
}

std::string runProgramAt(const std::string& path, const std::vector<std::string>& args,
                         const std::vector<std::string>& environmentOverrides, const ProgramLimits& limits,
                         const OutputSink& sink, bool withErrors) {
    using Clock = ChildProcess::Clock;
    // One deadline for the whole run, fixed before the spawn, so the time spent starting counts
    // against the timeout.
    const auto deadline = Clock::now() + limits.timeout;
    ChildProcess child({path, args, mergedEnvironment(environmentOverrides), false, withErrors});
    if (!child.error().empty()) {
        return child.error();
    }
    std::optional<std::string> ended;  // how the program ended, once it has
    // Running total of bytes read, checked after each chunk; the chunk that crosses maxOutput is
    // never handed to the sink.
    std::size_t taken = 0;
    std::string chunk;
    for (;;) {
        chunk.clear();
        // Until it exits, look every few milliseconds whether it has; then only drain the pipe.
        const auto wake = ended ? Clock::now() : std::min(deadline, Clock::now() + kExitCheckInterval);
        // Once ended is set, wake is now, so poll gets a zero timeout and readSome returns
        // TimedOut as soon as the pipe is empty.
        const ChildProcess::Read read = child.readSome(chunk, wake);
        if (!ended && Clock::now() >= deadline) {
            return timedOutText(limits.timeout);  // also while it keeps talking
        }
        if (read == ChildProcess::Read::Data) {
            taken += chunk.size();
            // The shift rounds down: a limit of 1.5 MiB is reported as "1 MiB".
            if (taken > limits.maxOutput) {
                return "output larger than " + std::to_string(limits.maxOutput >> 20) + " MiB";
            }
            // On a false from the sink the result is empty, and the ChildProcess destructor kills
            // the group on the way out.
            if (!sink(chunk)) {
                return {};
            }
        } else if (read == ChildProcess::Read::Failed) {
            return std::string("read: ") + std::strerror(errno);
        } else if (read == ChildProcess::Read::End || ended) {
            break;  // closed, or drained after the exit: whatever still holds the pipe is not the program
        } else {
            // A non-blocking check, so a program that has exited without writing anything is
            // noticed within about one 20 ms slice.
            ended = child.waitUntil(Clock::now());
            if (!ended && Clock::now() >= deadline) {
                return timedOutText(limits.timeout);
            }
        }
    }
    // Reached after End arrives before the exit was seen: the program closed its output but may
    // still be running, so it is waited for up to the same deadline.
    if (!ended) {
        ended = child.waitUntil(deadline);
    }
    return ended ? *ended : timedOutText(limits.timeout);
}

}  // namespace lumo

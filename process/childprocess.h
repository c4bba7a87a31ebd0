// A program run without a shell, in a process group of its own, its standard output read through
// a pipe. The owner decides how long to wait; whatever happens, the child never outlives it.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "files/uniquefd.h"

namespace lumo {

// Kills the process group of every child still running, for a process about to end at once
// (a closed window) without unwinding the threads that wait on them.
void killRunningChildren();

class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;

    struct Launch {
        std::string path;               // absolute; never searched for
        std::vector<std::string> args;  // without argv[0]
        std::vector<std::string> environment;
        bool keepInputOpen = false;   // a pipe the child reads end of file on once we close it;
                                      // otherwise /dev/null
        bool errorsToOutput = false;  // standard error into the output pipe; otherwise /dev/null
    };

    // Starts the child with descriptors 0 to 2 alone open, every signal's action at its default and
    // none blocked; error() says why when it could not be started.
    explicit ChildProcess(const Launch& launch);
    // Kills the child's process group and reaps the child, unless that was done already.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    const std::string& error() const { return m_error; }
    // The child's process id until it is reaped; -1 after, or when it never started.
    pid_t pid() const { return m_pid; }

    enum class Read { Data, End, TimedOut, Failed };

    // Appends what the child writes next to out; End once its output is closed.
    Read readSome(std::string& out, Clock::time_point deadline);

    // The next line without its line feed; End, with out holding any unfinished last line, once
    // the output is closed.
    Read readLine(std::string& out, Clock::time_point deadline);

    void closeInput();

    // Waits for the child to exit, kills what it left in its group, reaps it and returns how it
    // ended: empty for status 0, else a text such as "exit status 3" or "signal: Killed".
    std::string wait();

    // wait, giving up at deadline: nullopt while the child still runs.
    std::optional<std::string> waitUntil(Clock::time_point deadline);

private:
    // For a child that has exited and is not yet reaped: kills its group, then reaps it.
    std::string reap();
    // For a child that can no longer be waited for: forgets it, signalling nothing.
    std::string lost();

    pid_t m_pid = -1;    // until reaped; never signalled after
    pid_t m_group = -1;  // the child's process group, led by m_pid
    UniqueFd m_output;
    UniqueFd m_input;
    std::string m_pending;  // read past the last line handed out
    std::string m_error;
};

}  // namespace lumo

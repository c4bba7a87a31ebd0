#include "process/childprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace lumo {
namespace {

// The process groups of the children alive now.
struct RunningChildren {
    std::mutex mutex;
    std::set<pid_t> groups;
};

// Never destroyed: the process may end while threads still start or reap children.
RunningChildren& runningChildren() {
    static auto* children = new RunningChildren;
    return *children;
}

// How often a wait with a deadline looks whether the child has ended.
constexpr auto kExitPollInterval = std::chrono::milliseconds(10);

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

std::string exitText(int status) {
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        return code == 0 ? std::string() : "exit status " + std::to_string(code);
    }
    if (WIFSIGNALED(status)) {
        return std::string("signal: ") + ::strsignal(WTERMSIG(status));
    }
    return "unexpected wait status " + std::to_string(status);
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

// Both ends closed when the pipe could not be made.
Pipe makePipe() {
    int ends[2];
#ifdef __APPLE__
    if (::pipe(ends) != 0) {
        return {};
    }
    ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
#else
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return {};
    }
#endif
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// The child's standard descriptors, its process group and its signals.
void prepareSpawn(SpawnSetup& setup, const ChildProcess::Launch& launch, const Pipe& input,
                  const Pipe& output) {
    if (launch.keepInputOpen) {
        ::posix_spawn_file_actions_adddup2(&setup.actions, input.read.get(), STDIN_FILENO);
    } else {
        ::posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    ::posix_spawn_file_actions_adddup2(&setup.actions, output.write.get(), STDOUT_FILENO);
    if (launch.errorsToOutput) {
        ::posix_spawn_file_actions_adddup2(&setup.actions, output.write.get(), STDERR_FILENO);
    } else {
        ::posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // A descriptor someone opened without close-on-exec (a lock's, a library's) must not outlive
    // us in a child that daemonises.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
    ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
#endif
    // Its own process group, so that killing it takes whatever it started along.
    ::posix_spawnattr_setpgroup(&setup.attributes, 0);
    // Ignored signals stay ignored across exec: SIGPIPE and whatever our own parent ignored. Every
    // bit set, as sigfillset leaves out the C library's own signals, which it would leave ignored.
    sigset_t defaults;
    std::memset(&defaults, 0xff, sizeof defaults);
    ::sigdelset(&defaults, SIGKILL);
    ::sigdelset(&defaults, SIGSTOP);
    ::posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    sigset_t none;
    ::sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&setup.attributes, &none);
    short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#ifdef __APPLE__
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;  // only the descriptors the actions name reach the child
#endif
    ::posix_spawnattr_setflags(&setup.attributes, flags);
}

}  // namespace

void killRunningChildren() {
    RunningChildren& children = runningChildren();
    std::lock_guard lock(children.mutex);
    for (const pid_t group : children.groups) {
        ::kill(-group, SIGKILL);
    }
}

ChildProcess::ChildProcess(const Launch& launch) {
    Pipe output = makePipe();
    if (!output.read) {
        m_error = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    Pipe input;
    if (launch.keepInputOpen) {
        input = makePipe();
        if (!input.read) {
            m_error = std::string("pipe: ") + std::strerror(errno);
            return;
        }
    }

    SpawnSetup setup;
    prepareSpawn(setup, launch, input, output);

    std::vector<std::string> argvTexts{launch.path};
    argvTexts.insert(argvTexts.end(), launch.args.begin(), launch.args.end());
    std::vector<std::string> envTexts = launch.environment;
    std::vector<char*> argv = pointersTo(argvTexts);
    std::vector<char*> envp = pointersTo(envTexts);

    const int spawnError = ::posix_spawn(&m_pid, launch.path.c_str(), &setup.actions, &setup.attributes,
                                         argv.data(), envp.data());
    // The child's ends are the child's alone now: its output ends when it exits.
    output.write.reset();
    input.read.reset();
    if (spawnError != 0) {
        m_pid = -1;
        m_error = "fork/exec " + launch.path + ": " + std::strerror(spawnError);
        return;
    }
    m_group = m_pid;
    {
        RunningChildren& children = runningChildren();
        std::lock_guard lock(children.mutex);
        children.groups.insert(m_group);
    }
    m_output = std::move(output.read);
    m_input = std::move(input.write);
}

ChildProcess::~ChildProcess() {
    closeInput();
    m_output.reset();
    if (m_pid > 0) {
        ::kill(-m_group, SIGKILL);  // the leader, alive or a zombie, still holds the group's id
        wait();
    }
}

std::string ChildProcess::reap() {
    // Whatever the child left running in its group goes too, while the zombie still holds the id:
    // once it is reaped the id may name an unrelated group.
    RunningChildren& children = runningChildren();
    std::lock_guard lock(children.mutex);
    ::kill(-m_group, SIGKILL);
    children.groups.erase(m_group);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    return exitText(status);
}

ChildProcess::Read ChildProcess::readSome(std::string& out, Clock::time_point deadline) {
    if (!m_output) {
        return Read::Failed;
    }
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const int timeout =
            deadline == Clock::time_point::max() ? -1 : static_cast<int>(std::max<long>(left.count(), 0));
        pollfd wait{m_output.get(), POLLIN, 0};
        const int ready = ::poll(&wait, 1, timeout);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return Read::Failed;
        }
        if (ready == 0) {
            return Read::TimedOut;
        }
        char buffer[65536];
        const ssize_t n = ::read(m_output.get(), buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n < 0) {
            return Read::Failed;
        }
        if (n == 0) {
            return Read::End;
        }
        out.append(buffer, static_cast<std::size_t>(n));
        return Read::Data;
    }
}

ChildProcess::Read ChildProcess::readLine(std::string& out, Clock::time_point deadline) {
    for (;;) {
        if (const std::size_t lineFeed = m_pending.find('\n'); lineFeed != std::string::npos) {
            out.assign(m_pending, 0, lineFeed);
            m_pending.erase(0, lineFeed + 1);
            return Read::Data;
        }
        const Read result = readSome(m_pending, deadline);
        if (result == Read::End) {
            out = std::move(m_pending);
            m_pending.clear();
        }
        if (result != Read::Data) {
            return result;
        }
    }
}

void ChildProcess::closeInput() {
    m_input.reset();
}

std::string ChildProcess::lost() {
    std::string why = std::string("wait: ") + std::strerror(errno);
    RunningChildren& children = runningChildren();
    std::lock_guard lock(children.mutex);
    children.groups.erase(m_group);
    m_pid = -1;
    return why;
}

std::string ChildProcess::wait() {
    if (m_pid <= 0) {
        return m_error.empty() ? "not running" : m_error;
    }
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) == 0) {
            return reap();
        }
        if (errno != EINTR) {
            return lost();
        }
    }
}

std::optional<std::string> ChildProcess::waitUntil(Clock::time_point deadline) {
    if (m_pid <= 0) {
        return wait();
    }
    for (;;) {
        siginfo_t info{};
        const int waited = ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (waited == 0 && info.si_pid == m_pid) {
            return reap();
        }
        if (waited != 0 && errno != EINTR) {
            return lost();
        }
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(kExitPollInterval, deadline - Clock::now()));
    }
}

}  // namespace lumo

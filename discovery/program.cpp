#include "discovery/program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace lumo {
namespace {

bool isExecutableFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 0111) != 0 &&
           ::access(path.c_str(), X_OK) == 0;
}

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

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

std::string exitText(int status) {
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return std::string("signal: ") + ::strsignal(WTERMSIG(status));
    }
    return "unexpected wait status " + std::to_string(status);
}

bool makePipe(int ends[2]) {
#ifdef __APPLE__
    if (::pipe(ends) != 0) {
        return false;
    }
    ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    return true;
#else
    return ::pipe2(ends, O_CLOEXEC) == 0;
#endif
}

class FileActions {
public:
    FileActions() { ::posix_spawn_file_actions_init(&m_actions); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&m_actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

}  // namespace

std::optional<std::string> findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string_view entries = path ? path : "";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = entries.find(':', start);
        const std::string_view dir = entries.substr(start, end == std::string_view::npos ? end : end - start);
        if (!dir.empty() && dir.front() == '/') {
            std::string candidate(dir);
            candidate += '/';
            candidate += name;
            if (isExecutableFile(candidate)) {
                return candidate;
            }
        }
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        start = end + 1;
    }
}

ProgramResult runProgram(const std::string& name, const std::vector<std::string>& args,
                         const std::vector<std::string>& environmentOverrides) {
    const std::optional<std::string> program = findOnPath(name);
    if (!program) {
        return {{}, "exec: \"" + name + "\": executable file not found in $PATH"};
    }
    int pipeEnds[2];
    if (!makePipe(pipeEnds)) {
        return {{}, std::string("pipe: ") + std::strerror(errno)};
    }
    FileActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), pipeEnds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> argvTexts{*program};
    argvTexts.insert(argvTexts.end(), args.begin(), args.end());
    std::vector<std::string> envTexts = mergedEnvironment(environmentOverrides);
    std::vector<char*> argv = pointersTo(argvTexts);
    std::vector<char*> envp = pointersTo(envTexts);

    pid_t child = -1;
    const int spawnError =
        ::posix_spawn(&child, program->c_str(), actions.get(), nullptr, argv.data(), envp.data());
    ::close(pipeEnds[1]);
    if (spawnError != 0) {
        ::close(pipeEnds[0]);
        return {{}, "fork/exec " + *program + ": " + std::strerror(spawnError)};
    }

    ProgramResult result;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            result.error = std::string("read: ") + std::strerror(errno);
            break;
        }
        if (n == 0) {
            break;
        }
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeEnds[0]);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return {{}, std::string("wait: ") + std::strerror(errno)};
        }
    }
    if (result.error.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        result.error = exitText(status);
    }
    if (!result.error.empty()) {
        result.output.clear();
    }
    return result;
}

}  // namespace lumo

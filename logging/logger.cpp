#include "logging/logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "files/ownlinks.h"
#include "files/uniquefd.h"
#include "files/writeall.h"

namespace lumo {
namespace {

// Never destroyed: threads still running while the process exits may log. A record that cannot be
// written is dropped: the log has nowhere else to say so.
struct LogSink {
    std::mutex mutex;
    UniqueFd file;            // when closed, records go to standard error
    bool discarding = false;  // unless they go nowhere
};

LogSink& sink() {
    static auto* instance = new LogSink;
    return *instance;
}

}  // namespace

std::string openLogFile(const std::string& path) {
    return openLogFileAt(AT_FDCWD, path, path);
}

std::string openLogFileAt(int directory, const std::string& name, const std::string& shownPath) {
    // Without blocking: a FIFO at path would hold start-up in open until a reader came.
    UniqueFd fd(::openat(directory, name.c_str(),
                         O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    if (!fd) {
        return "open " + shownPath + ": " + std::strerror(errno);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return "open " + shownPath + ": not a regular file";
    }
    LogSink& s = sink();
    std::lock_guard lock(s.mutex);
    s.file = std::move(fd);  // the earlier file closes under the lock, never amid a record
    s.discarding = false;
    return {};
}

std::string openOwnLogFile(const std::string& path) {
    const OwnPath log = resolveOwnLinks(path);
    if (!log.error.empty()) {
        return "open " + path + ": " + log.error;
    }
    return openLogFileAt(log.directory.get(), log.name, path);
}

void discardLog() {
    LogSink& s = sink();
    std::lock_guard lock(s.mutex);
    s.file.reset();
    s.discarding = true;
}

void logInfo(std::string_view msg, const LogAttrs& attrs) {
    const auto now = LogClock::now();
    LogSink& s = sink();
    std::lock_guard lock(s.mutex);
    if (s.file) {
        writeAll(s.file.get(), formatRecord(now, msg, attrs));
    } else if (!s.discarding) {
        writeAll(STDERR_FILENO, formatFallbackRecord(now, msg, attrs));
    }
}

void logLine(std::string_view line) {
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    const auto now = LogClock::now();
    LogSink& s = sink();
    std::lock_guard lock(s.mutex);
    if (s.file) {
        writeAll(s.file.get(), formatRecord(now, line, {}));
    } else if (!s.discarding) {
        std::string plain = formatFallbackTime(now) + " ";
        plain.append(line);
        plain += '\n';
        writeAll(STDERR_FILENO, plain);
    }
}

}  // namespace lumo

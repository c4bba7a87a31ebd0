#include "app/logsetup.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include <QString>

#include "logging/logger.h"
#include "text/terminal.h"

namespace lumo {
namespace {

// How many of the toolkit's messages before a fatal one go to the terminal with it: the fatal one
// alone says only that no platform plugin started, the one before it why ("could not connect to
// display").
constexpr std::size_t kMessagesBeforeFatal = 3;

struct RecentMessages {
    std::mutex mutex;
    std::deque<std::string> lines;  // oldest first
};

RecentMessages& recentMessages() {
    static RecentMessages recent;
    return recent;
}

// Each line of message on standard error, made safe for a terminal.
void sayOnTerminal(std::string_view message) {
    while (!message.empty() && message.back() == '\n') {
        message.remove_suffix(1);
    }
    for (std::size_t start = 0; start <= message.size();) {
        const std::size_t end = std::min(message.find('\n', start), message.size());
        std::fprintf(stderr, "%s\n", terminalText(message.substr(start, end - start)).c_str());
        start = end + 1;
    }
}

// Runs on whichever thread logs: the line goes to the log. A fatal message is the toolkit's last
// before it aborts (no display, no platform plugin): it goes to the terminal too, with the few
// before it, or lumo would end without a word of why where it was started.
void forwardQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    const std::string line = message.toStdString();
    logLine(line);
    RecentMessages& recent = recentMessages();
    const std::lock_guard lock(recent.mutex);
    if (type == QtFatalMsg) {
        for (const std::string& earlier : recent.lines) {
            sayOnTerminal(earlier);
        }
        sayOnTerminal(line);
        std::fflush(stderr);
        return;
    }
    recent.lines.push_back(line);
    if (recent.lines.size() > kMessagesBeforeFatal) {
        recent.lines.pop_front();
    }
}

}  // namespace

void setUpLogging(std::FILE* userOutput) {
    const std::string error = openOwnLogFile(kLogFileName);
    if (!error.empty()) {
        std::fprintf(userOutput, "无法创建日志文件： %s\n", error.c_str());
        std::fflush(userOutput);
        return;
    }
    qInstallMessageHandler(forwardQtMessage);
}

}  // namespace lumo

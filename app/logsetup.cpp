#include "app/logsetup.h"

#include <QString>

#include "files/ownlinks.h"
#include "logging/logger.h"

namespace lumo {
namespace {

// Runs on whichever thread logs; it only formats and hands the line to the logger.
void forwardQtMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    logLine(message.toStdString());
}

// The log file of the working directory, reached through none but the user's own symlinks.
std::string openOwnLogFile() {
    const OwnPath log = resolveOwnLinks(kLogFileName);
    if (!log.problem.empty()) {
        return std::string("open ") + kLogFileName + ": " + log.problem;
    }
    return openLogFileAt(log.directory.get(), log.name, kLogFileName);
}

}  // namespace

void setUpLogging(std::FILE* userOutput) {
    const std::string error = openOwnLogFile();
    if (!error.empty()) {
        std::fprintf(userOutput, "无法创建日志文件： %s\n", error.c_str());
        std::fflush(userOutput);
        return;
    }
    qInstallMessageHandler(forwardQtMessage);
}

}  // namespace lumo

#include "app/logsetup.h"

#include <QString>

#include "logging/logger.h"

namespace lumo {
namespace {

// Runs on whichever thread logs; it only formats and hands the line to the logger.
void forwardQtMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    logLine(message.toStdString());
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

#include "ui/timetext.h"

#include <cstdio>
#include <ctime>

namespace lumo {

// The C library's conversion is many times QDateTime's speed, and the history window writes out
// two times for each of thousands of rows.
QString localMinuteText(qint64 milliseconds) {
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) {
        return {};
    }
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min);
    return QString::fromLatin1(text);
}

}  // namespace lumo

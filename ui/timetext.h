// Times as lumo shows them: local, to the minute.
#pragma once

#include <QString>

namespace lumo {

// "2026-12-01 14:03" for milliseconds since the Unix epoch, in local time; empty when the time
// cannot be converted.
QString localMinuteText(qint64 milliseconds);

}  // namespace lumo

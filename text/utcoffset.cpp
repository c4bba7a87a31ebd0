/*
 * Formats an offset from UTC, given in seconds, as Z or as a sign with two-digit hours and
 * minutes.
 */
#include "text/utcoffset.h"

#include <cstdio>

namespace lumo {

std::string utcOffsetText(long offsetSeconds, bool zeroAsZ) {
    // Division truncates toward zero, so -5430 s becomes -90 minutes and is written -01:30. An
    // offset under a minute counts as zero.
    const long offsetMinutes = offsetSeconds / 60;
    if (offsetMinutes == 0 && zeroAsZ) {
        return "Z";
    }
    const long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[32];
    std::snprintf(text, sizeof text, "%c%02ld:%02ld", offsetMinutes < 0 ? '-' : '+', magnitude / 60,
                  magnitude % 60);
    return text;
}

}  // namespace lumo

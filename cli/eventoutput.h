// The events of a watch as lumo-scan writes them on standard output, one line each.
#pragma once

#include <string>

#include "cli/options.h"
#include "scan/watchevents.h"

namespace lumo {

// What comes before the first event: the CSV or TSV header
// "event time network ip mac vendor name earlier_ip reason known"; nothing for JSON Lines and the
// table.
std::string eventHeader(OutputFormat format);

// One event: a JSON object on one line (vendor and name null when unknown, earlier_ip only for
// moved, reason and known only for paused and resumed, count and since in place of the device for
// missed), a CSV or TSV row (a missed row's reason says how many since when), or a line for
// people with each field as terminalText writes it; nothing in a format that has no event lines.
std::string eventLine(OutputFormat format, const WatchEvent& event);

}  // namespace lumo

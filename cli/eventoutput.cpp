/*
 * Turns each watch event into one line of standard output in the chosen format: CSV and TSV rows
 * built from the same ten fields that kColumns names in the header, one JSON object per line, or a
 * local-time line for people. fieldsOf feeds both CSV and TSV, so their rows line up with the
 * header, while jsonLine and tableLine pick their fields by the event's kind. A missed event
 * carries a count and a since time in place of a device, and paused and resumed add a reason and
 * how many known devices answered. Any other format yields an empty string.
 */
#include "cli/eventoutput.h"

#include <ctime>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/scanlisting.h"
#include "export/devicecsv.h"
#include "text/terminal.h"

namespace lumo {
namespace {

using Json = nlohmann::ordered_json;  // keys in the order written

// Same order as the ten values fieldsOf returns; a column added here needs its field at the same
// place there, or every CSV and TSV row shifts under the header.
const std::vector<std::string> kColumns = {"event",  "time", "network",    "ip",     "mac",
                                           "vendor", "name", "earlier_ip", "reason", "known"};

// Of the watcher rather than the network: told with why, and how many known devices answered.
bool isOfTheWatch(const WatchEvent& event) {
    // Paused and resumed are the only kinds that fill reason and known, in every format.
    return event.kind == WatchEventKind::Paused || event.kind == WatchEventKind::Resumed;
}

// "12 events not told since 2026-12-17T14:05:03+01:00", since as the format writes times.
std::string missedText(const WatchEvent& event, const std::string& since) {
    // Example: count 1 gives "1 event not told since …", count 12 gives "12 events not told since
    // …".
    return std::to_string(event.count) + (event.count == 1 ? " event" : " events") + " not told since " +
           since;
}

// A missed event stands for others: it has no device of its own.
std::vector<std::string> fieldsOf(const WatchEvent& event) {
    // For a missed event, ip, mac, vendor and name come out empty whatever the event holds.
    const bool missed = event.kind == WatchEventKind::Missed;
    const auto ofADevice = [missed](const std::string& text) { return missed ? std::string() : text; };
    // The reason column holds the count-and-since text for missed, event.reason for paused and
    // resumed, and nothing otherwise; earlierIp is written as it stands for every kind.
    return {watchEventName(event.kind),
            rfc3339(event.time),
            event.network,
            ofADevice(event.ip),
            ofADevice(event.mac),
            ofADevice(event.vendor),
            ofADevice(event.name),
            event.earlierIp,
            missed                ? missedText(event, rfc3339(event.since))
            : isOfTheWatch(event) ? event.reason
                                  : "",
            isOfTheWatch(event) ? std::to_string(event.known) : ""};
}

// An unknown vendor or name shows as null in JSON rather than as "".
Json textOrNull(const std::string& text) {
    return text.empty() ? Json() : Json(text);
}

std::string jsonLine(const WatchEvent& event) {
    Json object = {
        {"event", watchEventName(event.kind)}, {"time", rfc3339(event.time)}, {"network", event.network}};
    // Missed has count and since in place of the device; every other kind writes ip and mac as
    // strings even when they are empty.
    if (event.kind == WatchEventKind::Missed) {
        object["count"] = event.count;
        object["since"] = rfc3339(event.since);
    } else {
        object["ip"] = event.ip;
        object["mac"] = event.mac;
        object["vendor"] = textOrNull(event.vendor);
        object["name"] = textOrNull(event.name);
    }
    // earlier_ip appears only for moved, unlike the CSV column that every row has.
    if (event.kind == WatchEventKind::Moved) {
        object["earlier_ip"] = event.earlierIp;
    }
    if (isOfTheWatch(event)) {
        object["reason"] = event.reason;
        object["known"] = event.known;
    }
    // Control characters come out escaped: one event is one line whatever a name holds.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
}

// Pads by displayWidth rather than by bytes, so wide characters keep columns aligned; text already
// as wide as width or wider is returned whole, pushing later fields right instead of being cut.
// Example: "new" padded to 7 gains 4 spaces.
std::string padded(std::string text, std::size_t width) {
    const std::size_t shown = displayWidth(text);
    return shown < width ? text.append(width - shown, ' ') : text;
}

// "2026-12-17 14:05:03", in local time.
std::string localStamp(HistoryClock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char stamp[32];
    // The format gives 19 characters, well inside the 32-byte buffer.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    return stamp;
}

// "2026-12-17 14:05:03  new      198.51.100.15    02:00:00:00:01:05  Acme Corp  nas.local"
std::string tableLine(const WatchEvent& event) {
    std::string line = localStamp(event.time) + "  " + padded(watchEventName(event.kind), 7) + "  ";
    if (event.kind == WatchEventKind::Missed) {
        // A missed line ends here, its since time in the same local format as the stamp in front.
        return line + missedText(event, localStamp(event.since)) + '\n';
    }
    line += padded(terminalText(event.ip), 15) + "  " + terminalText(event.mac);
    // Vendor and name are each added only when known, so an unknown one leaves no double gap.
    for (const std::string* text : {&event.vendor, &event.name}) {
        if (!text->empty()) {
            line += "  " + terminalText(*text);
        }
    }
    if (event.kind == WatchEventKind::Moved) {
        line += "  (was " + terminalText(event.earlierIp) + ")";
    }
    if (isOfTheWatch(event)) {
        // Example: known 1 gives "(1 known device answered)", known 3 gives "(3 known devices
        // answered)".
        line += "  " + terminalText(event.reason) + " (" + std::to_string(event.known) +
                (event.known == 1 ? " known device answered)" : " known devices answered)");
    }
    return line + '\n';
}

}  // namespace

// Only CSV and TSV have a header, built from kColumns with the same csvRow and tsvRow that write
// the rows.
std::string eventHeader(OutputFormat format) {
    if (format == OutputFormat::Csv) {
        return csvRow(kColumns);
    }
    return format == OutputFormat::Tsv ? tsvRow(kColumns) : std::string();
}

std::string eventLine(OutputFormat format, const WatchEvent& event) {
    // Not a switch: a format of the listing alone writes no event lines.
    if (format == OutputFormat::Csv) {
        return csvRow(fieldsOf(event));
    }
    if (format == OutputFormat::Tsv) {
        return tsvRow(fieldsOf(event));
    }
    if (format == OutputFormat::Json) {
        return jsonLine(event);
    }
    // Table is the last format with event lines; any other gives an empty string, which writes
    // nothing.
    return format == OutputFormat::Table ? tableLine(event) : std::string();
}

}  // namespace lumo

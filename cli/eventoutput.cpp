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

const std::vector<std::string> kColumns = {"event", "time",   "network", "ip",
                                           "mac",   "vendor", "name",    "earlier_ip"};

std::vector<std::string> fieldsOf(const WatchEvent& event) {
    return {watchEventName(event.kind),
            rfc3339(event.time),
            event.network,
            event.ip,
            event.mac,
            event.vendor,
            event.name,
            event.earlierIp};
}

Json textOrNull(const std::string& text) {
    return text.empty() ? Json() : Json(text);
}

std::string jsonLine(const WatchEvent& event) {
    Json object = {{"event", watchEventName(event.kind)},
                   {"time", rfc3339(event.time)},
                   {"network", event.network},
                   {"ip", event.ip},
                   {"mac", event.mac},
                   {"vendor", textOrNull(event.vendor)},
                   {"name", textOrNull(event.name)}};
    if (event.kind == WatchEventKind::Moved) {
        object["earlier_ip"] = event.earlierIp;
    }
    // Control characters come out escaped: one event is one line whatever a name holds.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
}

std::string padded(std::string text, std::size_t width) {
    const std::size_t shown = displayWidth(text);
    return shown < width ? text.append(width - shown, ' ') : text;
}

// "2026-12-17 14:05:03  new      198.51.100.15    02:00:00:00:01:05  Acme Corp  nas.local"
std::string tableLine(const WatchEvent& event) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(event.time);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line = std::string(stamp) + "  " + padded(watchEventName(event.kind), 7) + "  " +
                       padded(terminalText(event.ip), 15) + "  " + terminalText(event.mac);
    for (const std::string* text : {&event.vendor, &event.name}) {
        if (!text->empty()) {
            line += "  " + terminalText(*text);
        }
    }
    if (event.kind == WatchEventKind::Moved) {
        line += "  (was " + terminalText(event.earlierIp) + ")";
    }
    return line + '\n';
}

}  // namespace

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
    return format == OutputFormat::Table ? tableLine(event) : std::string();
}

}  // namespace lumo

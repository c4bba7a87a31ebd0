// The log record written to the file: whatever the message and attributes hold, one line of valid
// UTF-8 with no raw control byte but its final line feed. (DEL may stand bare: the record format
// leaves a text that only holds DEL or backslashes unquoted.)
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "logging/logformat.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The message, then keys and values, cut at bytes 0xFF.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= input.size(); ++at) {
        if (at == input.size() || static_cast<unsigned char>(input[at]) == 0xFF) {
            parts.emplace_back(input.substr(start, at - start));
            start = at + 1;
        }
    }
    lumo::LogAttrs attrs;
    for (std::size_t i = 1; i + 1 < parts.size(); i += 2) {
        attrs.push_back({parts[i], parts[i + 1]});
    }
    const std::string record = lumo::formatRecord(
        lumo::LogClock::time_point(std::chrono::milliseconds(1700000000123)), parts[0], attrs);

    if (record.empty() || record.back() != '\n' || lumo::replaceInvalidUtf8(record) != record) {
        std::abort();
    }
    for (std::size_t i = 0; i + 1 < record.size(); ++i) {
        if (static_cast<unsigned char>(record[i]) < 0x20) {
            std::abort();
        }
    }
    return 0;
}

// dnsmasq's files of devices: its lease file and the dhcp-host= lines of its configuration.
#include <algorithm>
#include <optional>

#include "discovery/address.h"
#include "identity/mac.h"
#include "import/importlines.h"
#include "import/importreaders.h"

namespace lumo {
namespace {

constexpr std::string_view kHostOption = "dhcp-host=";

bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "EXPIRY MAC IP HOSTNAME CLIENTID": an IPv4 lease, or a DHCPv6 one (IAID in place of the MAC).
bool isLeaseLine(const std::vector<std::string_view>& words) {
    return words.size() >= 4 && isDigits(words[0]) &&
           (parseIpv4(std::string(words[2])) || words[2].find(':') != std::string_view::npos);
}

ParsedImport readLeases(const std::vector<TextLine>& lines) {
    ParsedImport parsed;
    parsed.format = ImportFormat::DnsmasqLeases;
    for (const TextLine& line : lines) {
        const std::vector<std::string_view> words = wordsOf(line.text);
        if (words.empty() || words[0] == "duid") {
            continue;  // the server's own DHCPv6 identity
        }
        ImportRecord record;
        record.line = line.number;
        if (!isLeaseLine(words)) {
            record.skip = SkipReason::NotRecord;
        } else if (words[2].find(':') != std::string_view::npos) {
            record.skip = SkipReason::NoMac;  // DHCPv6 knows a client by its DUID
        } else {
            record.mac = words[1];
            record.name = words[3] == "*" ? std::string_view() : words[3];
        }
        parsed.records.push_back(std::move(record));
    }
    return parsed;
}

// A field of dhcp-host= that is neither a MAC nor the host's name: a client id, a tag, an
// address, a lease time, a MAC with wildcards.
bool isOtherHostField(std::string_view field) {
    for (const std::string_view prefix : {"id:", "set:", "tag:", "["}) {
        if (field.substr(0, prefix.size()) == prefix) {
            return true;
        }
    }
    const bool withUnit = std::string_view("smhdw").find(field.back()) != std::string_view::npos;
    const bool leaseTime =
        field == "infinite" || isDigits(withUnit ? field.substr(0, field.size() - 1) : field);
    return field == "ignore" || leaseTime || field.find(':') != std::string_view::npos ||
           field.find('*') != std::string_view::npos || parseIpv4(std::string(field)).has_value();
}

// One dhcp-host= line: a record for each MAC it names, each with the line's host name.
void readHostLine(const TextLine& line, std::string_view value, std::vector<ImportRecord>& records) {
    std::vector<std::string_view> macs;
    std::string_view name;
    for (std::size_t start = 0; start <= value.size();) {
        const std::size_t comma = std::min(value.find(',', start), value.size());
        const std::string_view field = withoutComment(value.substr(start, comma - start));
        if (parseAnyMac(field)) {
            macs.push_back(field);
        } else if (!field.empty() && !isOtherHostField(field)) {
            name = field;
        }
        start = comma + 1;
    }
    if (macs.empty()) {
        ImportRecord record;
        record.line = line.number;
        record.skip = SkipReason::NoMac;
        records.push_back(std::move(record));
    }
    for (const std::string_view mac : macs) {
        ImportRecord record;
        record.line = line.number;
        record.mac = mac;
        record.name = name;
        records.push_back(std::move(record));
    }
}

}  // namespace

std::optional<ParsedImport> readDnsmasq(std::string_view content) {
    const std::vector<TextLine> lines = textLines(content);
    const auto isHostLine = [](const TextLine& line) {
        return withoutComment(line.text).substr(0, kHostOption.size()) == kHostOption;
    };
    if (std::any_of(lines.begin(), lines.end(), isHostLine)) {
        ParsedImport parsed;
        parsed.format = ImportFormat::DnsmasqHosts;
        for (const TextLine& line : lines) {
            if (isHostLine(line)) {
                readHostLine(line, withoutComment(line.text).substr(kHostOption.size()), parsed.records);
            }
        }
        return parsed;
    }
    const TextLine* first = firstContentLine(lines, false);
    const std::vector<std::string_view> words =
        first ? wordsOf(first->text) : std::vector<std::string_view>();
    if (words.empty() || (words[0] != "duid" && !isLeaseLine(words))) {
        return std::nullopt;
    }
    return readLeases(lines);
}

}  // namespace lumo

#include "discovery/arptable.h"

#include "discovery/program.h"
#include "text/unicodeclass.h"
#include "text/utf8.h"

namespace lumo {
namespace {

constexpr std::size_t kMaxLineLength = 65536;

std::vector<std::string_view> splitAtEverySpace(std::string_view line) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t space; (space = line.find(' ', start)) != std::string_view::npos; start = space + 1) {
        pieces.push_back(line.substr(start, space - start));
    }
    pieces.push_back(line.substr(start));
    return pieces;
}

// Fields separated by runs of white space, Unicode white space included.
std::vector<std::string_view> whiteSpaceFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t fieldStart = std::string_view::npos;
    for (std::size_t pos = 0; pos < line.size();) {
        const Utf8Step step = decodeUtf8(line, pos);
        const bool space = step.valid && isUnicodeSpace(step.codePoint);
        if (space && fieldStart != std::string_view::npos) {
            fields.push_back(line.substr(fieldStart, pos - fieldStart));
            fieldStart = std::string_view::npos;
        } else if (!space && fieldStart == std::string_view::npos) {
            fieldStart = pos;
        }
        pos += step.length;
    }
    if (fieldStart != std::string_view::npos) {
        fields.push_back(line.substr(fieldStart));
    }
    return fields;
}

struct Entry {
    std::string_view ip;
    std::string_view mac;
};

Entry parseLine(std::string_view line) {
    Entry entry;
    if (line.find(" at ") != std::string_view::npos && line.find(" on ") != std::string_view::npos) {
        const auto pieces = splitAtEverySpace(line);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const std::string_view piece = pieces[i];
            if (piece == "at" && i + 1 < pieces.size()) {
                entry.mac = pieces[i + 1];
            }
            if (piece.size() >= 2 && piece.front() == '(' && piece.back() == ')') {
                entry.ip = piece.substr(1, piece.size() - 2);
            }
        }
        return entry;
    }
    const auto fields = whiteSpaceFields(line);
    if (fields.size() >= 3) {
        entry.ip = fields[0];
        entry.mac = fields[2];
    }
    return entry;
}

bool isUsable(const Entry& entry) {
    // Linux prints an address that never answered ARP as "at <incomplete>": not a device.
    return !entry.ip.empty() && !entry.mac.empty() && entry.ip != "incomplete" &&
           entry.mac != "(incomplete)" && entry.mac != "<incomplete>" && entry.ip != "224.0.0.251" &&
           entry.ip != "239.255.255.250";
}

}  // namespace

std::vector<Device> parseArpOutput(std::string_view output) {
    std::vector<Device> devices;
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t lineFeed = output.find('\n', start);
        const std::size_t end = lineFeed == std::string_view::npos ? output.size() : lineFeed;
        std::string_view line = output.substr(start, end - start);
        if (line.size() >= kMaxLineLength) {
            break;
        }
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const Entry entry = parseLine(line);
        if (isUsable(entry)) {
            devices.push_back(Device{std::string(entry.ip), std::string(entry.mac), {}, false});
        }
        start = end + 1;
    }
    return devices;
}

ArpTable getArpTable(const std::string& /*ifaceName*/) {
    // net-tools translates "at", "on" and "<incomplete>" in other locales.
    const ProgramResult run = runProgram("arp", {"-a"}, {"LC_ALL=C"});
    if (!run.error.empty()) {
        return {{}, "执行 arp 命令失败: " + run.error};
    }
    return {parseArpOutput(run.output), {}};
}

}  // namespace lumo

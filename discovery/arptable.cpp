/*
 * Turns the text of "arp -a -n" into Device records line by line as the program's output arrives.
 * feed gathers bytes into the current line and hands each complete one to takeLine, which parses
 * either line shape and keeps the usable entries. finish takes a final unterminated line and hands
 * the devices over. getArpTable runs arp under a time and size limit and routes each chunk through
 * a single parser.
 */
#include "discovery/arptable.h"

#include "process/program.h"
#include "text/unicodeclass.h"
#include "text/utf8.h"

namespace lumo {
namespace {

constexpr std::size_t kMaxLineLength = 65536;
// A real table prints in milliseconds; a table of 16 MiB would be some 250,000 entries.
constexpr ProgramLimits kArpLimits{std::chrono::seconds(5), std::size_t{16} << 20};

std::vector<std::string_view> splitAtEverySpace(std::string_view line) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Every single space splits, so two spaces in a row yield an empty piece; the BSD-shape parse
    // looks only at "at" and at parenthesised pieces, so empty pieces do no harm.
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
        // A byte that is not valid UTF-8 counts as part of a field, never as a separator.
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
    // The BSD shape "? (ip) at mac on iface": the piece after "at" is the MAC, and a piece in
    // parentheses is the address. If several pieces match, the last one wins, and "at" as the
    // final piece leaves mac empty.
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
    // The Linux shape "ip hwtype mac flags iface", where fields[1] is the hardware type. A line
    // with fewer than three fields leaves both empty, and isUsable drops it.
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

bool ArpOutputParser::feed(std::string_view chunk) {
    while (!m_stopped && !chunk.empty()) {
        const std::size_t lineFeed = chunk.find('\n');
        // With no line feed in chunk, npos takes the whole chunk, and the partial line waits in
        // m_line for the next feed.
        m_line.append(chunk.substr(0, lineFeed));
        // Checked before the line is taken, so an overlong line is never parsed; the devices of
        // earlier lines stay.
        if (m_line.size() >= kMaxLineLength) {
            m_stopped = true;  // such a line ends the reading, with what came before it
            break;
        }
        if (lineFeed == std::string_view::npos) {
            break;
        }
        takeLine();
        // Drops the line and its line feed: for "a\nb", "a" is taken and "b" remains, to be
        // appended to by the next chunk.
        chunk.remove_prefix(lineFeed + 1);
    }
    return !m_stopped;
}

std::vector<Device> ArpOutputParser::finish() {
    // After a stop, the partial line is the overlong one, and it is not parsed.
    if (!m_stopped && !m_line.empty()) {
        takeLine();
    }
    // Moves the list out, so only this call hands the devices over.
    return std::move(m_devices);
}

void ArpOutputParser::takeLine() {
    std::string_view line = m_line;
    // Drops the carriage return of CRLF output so that it does not end up in the MAC or the last
    // field.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const Entry entry = parseLine(line);
    if (isUsable(entry)) {
        m_devices.push_back(Device{std::string(entry.ip), std::string(entry.mac), {}, false});
    }
    m_line.clear();
}

std::vector<Device> parseArpOutput(std::string_view output) {
    ArpOutputParser parser;
    parser.feed(output);
    return parser.finish();
}

ArpTable getArpTable(const std::string& /*ifaceName*/) {
    ArpOutputParser parser;
    // -n: the names are never used, and looking them up waits on the name server for every entry.
    // net-tools translates "at", "on" and "<incomplete>" in other locales.
    const std::string error = runProgram("arp", {"-a", "-n"}, {"LC_ALL=C"}, kArpLimits,
                                         [&](std::string_view chunk) { return parser.feed(chunk); });
    // On an error, whatever the parser gathered is discarded and the device list comes back empty.
    if (!error.empty()) {
        return {{}, "执行 arp 命令失败: " + error};
    }
    return {parser.finish(), {}};
}

}  // namespace lumo

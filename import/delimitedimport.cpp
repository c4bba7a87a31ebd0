// Tables of devices: lumo's own exports, and any CSV, TSV or ';'-separated file with a MAC and a
// name column or two columns without a header.
#include <algorithm>
#include <array>
#include <optional>

#include "export/devicecsv.h"
#include "identity/mac.h"
#include "import/importlines.h"
#include "import/importreaders.h"
#include "text/csv.h"
#include "text/utf8.h"

namespace lumo {
namespace {

// Sentinel column index meaning no column. It is also passed as besides when no column is to be
// excluded.
constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

// The words a header may name a column by, folded as foldedHeader folds them; the lower the rank,
// the likelier the column holds what the user calls the device.
struct HeaderWord {
    std::string_view word;
    int rank;
};

// Every MAC word ranks 0. readHeadedTable also accepts them as endings, so "clientmac" is found at
// rank 10.
constexpr std::array kMacWords = {
    HeaderWord{"mac", 0},
    HeaderWord{"macaddress", 0},
    HeaderWord{"macaddr", 0},
    HeaderWord{"hwaddress", 0},
    HeaderWord{"hwaddr", 0},
    HeaderWord{"hardwareaddress", 0},
    HeaderWord{"physicaladdress", 0},
    HeaderWord{"ethernetaddress", 0},
    HeaderWord{"devmac", 0},
    HeaderWord{"devicemac", 0},
    HeaderWord{"物理地址", 0},
    HeaderWord{"mac地址", 0},
    HeaderWord{"硬件地址", 0},
};

// A remarks column (rank 0) beats a name column (1), which beats host (2), device (3) and
// description (4).
constexpr std::array kNameWords = {
    HeaderWord{"remark", 0},       HeaderWord{"remarks", 0},     HeaderWord{"备注", 0},
    HeaderWord{"name", 1},         HeaderWord{"devname", 1},     HeaderWord{"devicename", 1},
    HeaderWord{"friendlyname", 1}, HeaderWord{"displayname", 1}, HeaderWord{"alias", 1},
    HeaderWord{"名称", 1},         HeaderWord{"名字", 1},        HeaderWord{"设备名", 1},
    HeaderWord{"设备名称", 1},     HeaderWord{"hostname", 2},    HeaderWord{"host", 2},
    HeaderWord{"主机名", 2},       HeaderWord{"主机名称", 2},    HeaderWord{"device", 3},
    HeaderWord{"设备", 3},         HeaderWord{"description", 4}, HeaderWord{"desc", 4},
    HeaderWord{"描述", 4},         HeaderWord{"说明", 4},
};

// A header cell folded for the match: ASCII letters in lower case, spaces and the punctuation that
// joins words ("MAC address", "dev_MAC", "Host-Name") left out.
std::string foldedHeader(std::string_view cell) {
    // Only ASCII letters are lowered; other bytes, UTF-8 included, are kept as they are. So the
    // Chinese words match byte for byte. For example, "MAC Address" folds to "macaddress".
    std::string folded;
    for (const char c : trimSpace(cell)) {
        if (c >= 'A' && c <= 'Z') {
            folded += static_cast<char>(c - 'A' + 'a');
        } else if (std::string_view(" _-.()").find(c) == std::string_view::npos) {
            folded += c;
        }
    }
    return folded;
}

// The best rank any part of cell has among words: a bilingual header "Name/名称" has two parts.
// A word that only ends a part ("clientmac") ranks below every whole one.
template <std::size_t N>
std::optional<int> rankOf(std::string_view cell, const std::array<HeaderWord, N>& words, bool suffixes) {
    std::optional<int> best;
    // The loop runs while start <= size, so the text after the last slash is read too. When no
    // slash remains, slash equals size and start moves past the end.
    for (std::size_t start = 0; start <= cell.size();) {
        const std::size_t slash = std::min(cell.find('/', start), cell.size());
        const std::string part = foldedHeader(cell.substr(start, slash - start));
        for (const HeaderWord& word : words) {
            // An ending only counts when the part is strictly longer than the word, so an exact
            // match is never also counted as an ending.
            const bool ends = suffixes && part.size() > word.word.size() &&
                              part.compare(part.size() - word.word.size(), word.word.size(), word.word) == 0;
            // Adding 10 puts every ending below every whole word, since whole-word ranks go no
            // higher than 4.
            const std::optional<int> rank = part == word.word ? std::optional(word.rank)
                                            : ends            ? std::optional(word.rank + 10)
                                                              : std::nullopt;
            // Strict comparison keeps the first of equal ranks.
            if (rank && (!best || *rank < *best)) {
                best = rank;
            }
        }
        start = slash + 1;
    }
    return best;
}

// The column whose header ranks best among words; kNoColumn when none is named.
template <std::size_t N>
std::size_t bestColumn(const std::vector<std::string>& header, const std::array<HeaderWord, N>& words,
                       bool suffixes, std::size_t besides) {
    // Ties go to the leftmost column. besides stops the MAC column from also being chosen as the
    // name column.
    std::size_t best = kNoColumn;
    std::optional<int> bestRank;
    for (std::size_t column = 0; column < header.size(); ++column) {
        const std::optional<int> rank = rankOf(header[column], words, suffixes);
        if (column != besides && rank && (!bestRank || *rank < *bestRank)) {
            best = column;
            bestRank = rank;
        }
    }
    return best;
}

// An empty field list also counts as blank, because all_of over nothing is true.
bool isBlankRecord(const std::vector<std::string>& fields) {
    return std::all_of(fields.begin(), fields.end(),
                       [](const std::string& field) { return trimSpace(field).empty(); });
}

// Where the first line holding more than white space starts.
std::size_t contentStart(std::string_view content) {
    const std::vector<TextLine> lines = textLines(content);
    const TextLine* first = firstContentLine(lines, false);
    // TextLine text views into content, so the pointer difference is a byte offset. Content
    // without such a line gives content.size(), and nothing is read.
    return first == nullptr ? content.size() : static_cast<std::size_t>(first->text.data() - content.data());
}

// Each record of content from pos on, with the number of the line it starts on.
template <typename OnRecord>
void forEachRecordFrom(std::string_view content, std::size_t pos, char separator, OnRecord&& onRecord) {
    // The line number is taken before the record is read, so a quoted field spanning lines reports
    // the line it starts on. Positions only grow, which is what LineCounter counts forward from.
    LineCounter lines(content);
    std::vector<std::string> fields;
    while (pos < content.size()) {
        const std::size_t line = lines.lineAt(pos);
        pos = readCsvRecord(content, pos, separator, fields);
        if (!isBlankRecord(fields)) {
            onRecord(line, fields);
        }
    }
}

ParsedImport readColumns(std::string_view content, std::size_t pos, char separator, ImportFormat format,
                         std::size_t macColumn, std::size_t nameColumn) {
    ParsedImport parsed;
    parsed.format = format;
    forEachRecordFrom(content, pos, separator, [&](std::size_t line, const std::vector<std::string>& fields) {
        ImportRecord record;
        record.line = line;
        // Both chosen columns must exist in the row, or the row is kept as NotRecord so that it
        // still shows its line.
        if (std::max(macColumn, nameColumn) >= fields.size()) {
            record.skip = SkipReason::NotRecord;
        } else {
            record.mac = fields[macColumn];
            record.name = fields[nameColumn];
        }
        parsed.records.push_back(std::move(record));
    });
    return parsed;
}

// Any separator other than tab or ';' is reported as plain CSV.
ImportFormat tableFormat(char separator) {
    return separator == '\t'  ? ImportFormat::Tsv
           : separator == ';' ? ImportFormat::SemicolonCsv
                              : ImportFormat::Csv;
}

// The header must match kDeviceColumns exactly in count and order; an extra column means the file
// is not lumo's.
bool isLumoHeader(const std::vector<std::string_view>& header) {
    return std::equal(header.begin(), header.end(), kDeviceColumns.begin(), kDeviceColumns.end());
}

// No quoting is handled. Each separator adds a field, so "a\t\tb" gives three fields and empty
// text gives one empty field.
std::vector<std::string_view> splitAt(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        fields.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return fields;
        }
        start = end + 1;
    }
}

// Indices into kDeviceColumns order, used for both the TSV and the CSV export.
constexpr std::size_t kLumoMacColumn = 1;
constexpr std::size_t kLumoRemarkColumn = 2;

// lumo-scan -f tsv: one row a line, its escapes undone.
ParsedImport readLumoTsv(const std::vector<TextLine>& lines, const TextLine& header) {
    ParsedImport parsed;
    parsed.format = ImportFormat::LumoTsv;
    for (const TextLine& line : lines) {
        // Skips the header and anything above it, and empty lines. A line holding only spaces is
        // not empty and becomes NotRecord.
        if (line.number <= header.number || line.text.empty()) {
            continue;
        }
        const std::vector<std::string_view> cells = splitAt(line.text, '\t');
        ImportRecord record;
        record.line = line.number;
        record.verbatim = true;
        // At least three cells are needed to reach the remark column.
        if (cells.size() <= kLumoRemarkColumn) {
            record.skip = SkipReason::NotRecord;
        } else {
            record.mac = tsvFieldOf(cells[kLumoMacColumn]);
            record.name = tsvFieldOf(cells[kLumoRemarkColumn]);
        }
        parsed.records.push_back(std::move(record));
    }
    return parsed;
}

}  // namespace

// Tries the tab header first. If that fails, the same line is read as a CSV record so that quoted
// header cells still match.
std::optional<ParsedImport> readLumoExport(std::string_view content) {
    const std::vector<TextLine> lines = textLines(content);
    const TextLine* header = firstContentLine(lines, false);
    if (header == nullptr) {
        return std::nullopt;
    }
    if (isLumoHeader(splitAt(header->text, '\t'))) {
        return readLumoTsv(lines, *header);
    }
    std::vector<std::string> fields;
    const auto start = static_cast<std::size_t>(header->text.data() - content.data());
    const std::size_t next = readCsvRecord(content, start, ',', fields);
    if (!isLumoHeader({fields.begin(), fields.end()})) {
        return std::nullopt;
    }
    ParsedImport parsed =
        readColumns(content, next, ',', ImportFormat::LumoCsv, kLumoMacColumn, kLumoRemarkColumn);
    // Records from lumo's own export are marked verbatim, and their fields are passed through
    // unguardedText.
    for (ImportRecord& record : parsed.records) {
        record.verbatim = true;
        record.mac = unguardedText(record.mac);
        record.name = unguardedText(record.name);
    }
    return parsed;
}

// The first separator whose header names both columns wins. For example, "MAC;Name" is one cell
// under tab, which matches nothing. Under ';' it gives the MAC column 0 and the name column 1.
std::optional<ParsedImport> readHeadedTable(std::string_view content) {
    const std::size_t start = contentStart(content);
    for (const char separator : {'\t', ';', ','}) {
        std::vector<std::string> header;
        const std::size_t next = readCsvRecord(content, start, separator, header);
        const std::size_t macColumn = bestColumn(header, kMacWords, true, kNoColumn);
        // Name words must match whole parts, and the MAC column is excluded.
        const std::size_t nameColumn = bestColumn(header, kNameWords, false, macColumn);
        if (macColumn != kNoColumn && nameColumn != kNoColumn) {
            return readColumns(content, next, separator, tableFormat(separator), macColumn, nameColumn);
        }
    }
    return std::nullopt;
}

// The first content record must have exactly two fields, one of them a MAC. It counts as data, not
// a header, so reading starts at start again.
std::optional<ParsedImport> readTwoColumns(std::string_view content, std::string_view separators) {
    const std::size_t start = contentStart(content);
    for (const char separator : separators) {
        std::vector<std::string> first;
        readCsvRecord(content, start, separator, first);
        const auto isMac = [](const std::string& field) { return parseAnyMac(trimSpace(field)).has_value(); };
        if (first.size() != 2 || !std::any_of(first.begin(), first.end(), isMac)) {
            continue;
        }
        ParsedImport parsed;
        parsed.format = tableFormat(separator);
        forEachRecordFrom(content, start, separator,
                          [&](std::size_t line, const std::vector<std::string>& fields) {
                              ImportRecord record;
                              record.line = line;
                              // Field 0 is preferred when both look like MACs; 2 means neither
                              // does, or the row has not two fields.
                              const std::size_t macAt = fields.size() != 2 ? 2
                                                        : isMac(fields[0]) ? 0
                                                        : isMac(fields[1]) ? 1
                                                                           : 2;
                              if (macAt == 2) {
                                  record.skip = SkipReason::NotRecord;
                              } else {
                                  record.mac = fields[macAt];
                                  record.name = fields[1 - macAt];
                              }
                              parsed.records.push_back(std::move(record));
                          });
        return parsed;
    }
    return std::nullopt;
}

}  // namespace lumo

// /etc/ethers: "MAC NAME" a line, '#' comments.
#include <optional>

#include "identity/mac.h"
#include "import/importlines.h"
#include "import/importreaders.h"

namespace lumo {

// The format is claimed only when the first line with content, ignoring comments, has two words
// and the first parses as a MAC.
std::optional<ParsedImport> readEthers(std::string_view content) {
    const std::vector<TextLine> lines = textLines(content);
    const TextLine* first = firstContentLine(lines, true);
    const auto words = [](const TextLine& line) { return wordsOf(withoutComment(line.text)); };
    if (first == nullptr || words(*first).size() != 2 || !parseAnyMac(words(*first)[0])) {
        return std::nullopt;
    }
    ParsedImport parsed;
    parsed.format = ImportFormat::Ethers;
    for (const TextLine& line : lines) {
        const std::vector<std::string_view> fields = words(line);
        // Lines that are blank or only a comment give no record.
        if (fields.empty()) {
            continue;
        }
        ImportRecord record;
        record.line = line.number;
        // Any other word count, such as a trailing extra field, is kept as NotRecord so its line
        // can still be reported.
        if (fields.size() != 2) {
            record.skip = SkipReason::NotRecord;
        } else {
            record.mac = fields[0];
            record.name = fields[1];
        }
        parsed.records.push_back(std::move(record));
    }
    return parsed;
}

}  // namespace lumo

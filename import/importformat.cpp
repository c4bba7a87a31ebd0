#include "import/importformat.h"

#include <cerrno>
#include <cstring>

#include "export/devicecsv.h"
#include "files/regularfile.h"
#include "import/importreaders.h"

namespace lumo {

ParsedImport parseImport(std::string_view content) {
    if (content.substr(0, kCsvByteOrderMark.size()) == kCsvByteOrderMark) {
        content.remove_prefix(kCsvByteOrderMark.size());
    }
    // The most particular formats first: the header of lumo's export would read as any table's,
    // and an ethers line as two columns split by a tab.
    std::optional<ParsedImport> parsed = readLumoExport(content);
    for (const auto read : {readIscDhcp, readDnsmasq, readHeadedTable}) {
        if (!parsed) {
            parsed = read(content);
        }
    }
    if (!parsed) {
        parsed = readTwoColumns(content, ",;");
    }
    if (!parsed) {
        parsed = readEthers(content);
    }
    if (!parsed) {
        parsed = readTwoColumns(content, "\t");
    }
    if (!parsed) {
        ParsedImport unknown;
        unknown.problem = ParsedImport::Problem::UnknownFormat;
        return unknown;
    }
    return *parsed;
}

ParsedImport readImport(const std::string& path) {
    RegularFile file = readRegularFile(path, kMaxImportFileSize);
    if (file.state == RegularFile::State::Read) {
        return parseImport(file.content);
    }
    ParsedImport unreadable;
    unreadable.problem = ParsedImport::Problem::Unreadable;
    unreadable.error = file.state == RegularFile::State::Missing ? std::strerror(ENOENT) : file.error;
    return unreadable;
}

}  // namespace lumo

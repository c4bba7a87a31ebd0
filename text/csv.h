// RFC 4180 CSV: reading records with quoted fields, and quoting a field for writing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// Calls onRecord with the fields of each record of text in turn. A quoted field may hold commas,
// line breaks and doubled quotes; lines end in LF or CRLF. A record with an unclosed quote runs to
// the end of the text.
template <typename OnRecord>
void forEachCsvRecord(std::string_view text, OnRecord&& onRecord);

// Reads the record that starts at pos into fields, split by separator (',' in RFC 4180; a tab or
// ';' in the files some spreadsheets write) and read as forEachCsvRecord reads them. Returns where
// the next record starts.
std::size_t readCsvRecord(std::string_view text, std::size_t pos, char separator,
                          std::vector<std::string>& fields);

// field as it stands in a record: in quotes, inner quotes doubled.
std::string csvField(std::string_view field);

// True when a spreadsheet could take text, or a cell it splits text into at a tab, ';' or ',', for a
// formula: when it starts with =, +, -, @, a tab or a carriage return once white space and invisible
// format characters (a byte-order mark, a zero-width space) are skipped.
bool mightBeFormula(std::string_view text);

template <typename OnRecord>
void forEachCsvRecord(std::string_view text, OnRecord&& onRecord) {
    std::vector<std::string> fields;
    for (std::size_t pos = 0; pos < text.size();) {
        pos = readCsvRecord(text, pos, ',', fields);
        onRecord(fields);
    }
}

}  // namespace lumo

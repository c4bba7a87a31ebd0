/*
 * Renders the device list as CSV or TSV. deviceRows builds the header and one string row per
 * device, and csvRow or tsvRow writes each row. Every field first goes through spreadsheetText,
 * which prepends a ' when mightBeFormula says so. tsvFieldOf undoes the TSV escapes and then that
 * guard.
 */
#include "export/devicecsv.h"

#include "text/csv.h"

namespace lumo {

std::string spreadsheetText(std::string_view text) {
    // If mightBeFormula("=SUM(A1)") holds, the result is "'=SUM(A1)"; other text comes back
    // unchanged.
    std::string guarded = mightBeFormula(text) ? "'" : "";
    return guarded.append(text);
}

std::string_view unguardedText(std::string_view cell) {
    // The ' is stripped only when the rest would itself have been guarded. So a remark really
    // starting with ', such as "'abc" where "abc" is no formula, is returned whole.
    const bool guarded = !cell.empty() && cell.front() == '\'' && mightBeFormula(cell.substr(1));
    return guarded ? cell.substr(1) : cell;
}

std::string csvCell(std::string_view text) {
    // Quoted as well, so that the guard stays part of the field for every reader.
    return csvField(spreadsheetText(text));
}

std::string csvRow(const std::vector<std::string>& fields) {
    std::string row;
    for (const std::string& field : fields) {
        row += row.empty() ? "" : ",";
        row += csvCell(field);
    }
    return row + "\r\n";
}

namespace {

using DeviceRows = std::vector<std::vector<std::string>>;

// The header, then one row per device: what the CSV and the TSV both list.
DeviceRows deviceRows(const std::vector<Device>& devices,
                      const std::function<std::string(const Device&)>& vendorOf,
                      const std::function<std::string(const Device&)>& nameOf) {
    // The header is built from kDeviceColumns, in the same order as the six fields pushed for each
    // device.
    DeviceRows rows = {{kDeviceColumns.begin(), kDeviceColumns.end()}};
    for (const Device& device : devices) {
        rows.push_back({device.IP, device.MAC, device.Remark, device.Online ? "true" : "false",
                        vendorOf(device), nameOf(device)});
    }
    return rows;
}

std::string tsvCell(std::string_view text) {
    std::string cell;
    // Escaping comes after the guard: if "=a<TAB>b" is guarded, the cell is "'=a" then a
    // backslash, "t" and "b".
    for (const char c : spreadsheetText(text)) {
        switch (c) {
            case '\\': cell += "\\\\"; break;
            case '\t': cell += "\\t"; break;
            case '\n': cell += "\\n"; break;
            case '\r': cell += "\\r"; break;
            default: cell += c;
        }
    }
    return cell;
}

// The character that a backslash and c stand for in a TSV cell; '\0' where they stand for
// themselves.
char unescaped(char c) {
    switch (c) {
        case '\\': return '\\';
        case 't': return '\t';
        case 'n': return '\n';
        case 'r': return '\r';
        default: return '\0';
    }
}

}  // namespace

std::string tsvFieldOf(std::string_view cell) {
    std::string field;
    field.reserve(cell.size());
    for (std::size_t at = 0; at < cell.size(); ++at) {
        // A backslash that is last, or that is followed by a character unescaped maps to '\0', is
        // copied as is. So backslash-t becomes a tab, while backslash-x stays two bytes.
        const char escaped = cell[at] == '\\' && at + 1 < cell.size() ? unescaped(cell[at + 1]) : '\0';
        if (escaped != '\0') {
            field += escaped;
            ++at;
        } else {
            field += cell[at];
        }
    }
    // Unguarding comes last, the reverse of tsvCell, which guards before escaping.
    return std::string(unguardedText(field));
}

std::string tsvRow(const std::vector<std::string>& fields) {
    std::string row;
    for (std::size_t column = 0; column < fields.size(); ++column) {
        row += column == 0 ? "" : "\t";
        row += tsvCell(fields[column]);
    }
    return row + '\n';
}

std::string devicesCsv(const std::vector<Device>& devices,
                       const std::function<std::string(const Device&)>& vendorOf,
                       const std::function<std::string(const Device&)>& nameOf) {
    // The byte-order mark is written once, before the header; the TSV output carries none.
    std::string out(kCsvByteOrderMark);
    for (const auto& row : deviceRows(devices, vendorOf, nameOf)) {
        out += csvRow(row);
    }
    return out;
}

std::string devicesTsv(const std::vector<Device>& devices,
                       const std::function<std::string(const Device&)>& vendorOf,
                       const std::function<std::string(const Device&)>& nameOf) {
    std::string out;
    for (const auto& row : deviceRows(devices, vendorOf, nameOf)) {
        out += tsvRow(row);
    }
    return out;
}

}  // namespace lumo

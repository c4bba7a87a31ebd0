// The device list as a CSV file for spreadsheets, inventories and tickets, and as tab-separated
// values for cut and awk.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/device.h"

namespace lumo {

// The columns of the device list, in order: what the header of the CSV and the TSV says.
inline constexpr std::array<std::string_view, 6> kDeviceColumns = {"IP",     "MAC",    "Remark",
                                                                   "Online", "Vendor", "Name"};

// RFC 4180, UTF-8 with a byte-order mark (so that spreadsheets read Chinese remarks right), CRLF
// line ends, every field in quotes; the header IP,MAC,Remark,Online,Vendor,Name, then one row per
// device in order, Online as true or false, Vendor as vendorOf says, Name as nameOf says (the first
// of the device's names, or empty). A field that a spreadsheet
// could take for a formula (see mightBeFormula) is written with a ' before it, as OWASP advises
// against CSV injection.
std::string devicesCsv(const std::vector<Device>& devices,
                       const std::function<std::string(const Device&)>& vendorOf,
                       const std::function<std::string(const Device&)>& nameOf);

// The same header and fields for cut and awk: UTF-8 without a byte-order mark, fields split by
// tabs, lines ended by LF, no quotes. In a field, after the formula guard of the CSV, a backslash,
// tab, line feed or carriage return is written \\, \t, \n or \r, so that every line is one row.
std::string devicesTsv(const std::vector<Device>& devices,
                       const std::function<std::string(const Device&)>& vendorOf,
                       const std::function<std::string(const Device&)>& nameOf);

// The field as it stands in a row: guarded, then quoted.
std::string csvCell(std::string_view text);

// One line of a CSV file: each field as csvCell writes it, split by commas, ended by CRLF.
std::string csvRow(const std::vector<std::string>& fields);

// One line of tab-separated values: each field as devicesTsv writes it, ended by LF.
std::string tsvRow(const std::vector<std::string>& fields);

// What starts a CSV file, so that spreadsheets read it as UTF-8.
inline constexpr std::string_view kCsvByteOrderMark = "\xEF\xBB\xBF";

// text as a spreadsheet may take it in, pasted or imported: with a ' before it when it might be
// taken for a formula.
std::string spreadsheetText(std::string_view text);

// The text that spreadsheetText made cell from: without the ' only where spreadsheetText put one.
std::string_view unguardedText(std::string_view cell);

// The field that a cell of devicesTsv stands for: its escapes undone, then unguarded. A backslash
// before anything else stays as it is.
std::string tsvFieldOf(std::string_view cell);

}  // namespace lumo

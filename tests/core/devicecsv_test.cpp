/*
 * Checks that device lists exported as CSV and TSV read back field for field with readers written
 * independently of the export code. readRfc4180 and readTsv parse the output into rows of fields.
 * The TSV test compares both parses, so the two exports must carry the same values, including the
 * leading apostrophe that csvCell puts before cells a spreadsheet could run as formulas.
 * Exact-output tests pin down the quoting, the byte-order mark and the line endings.
 */
#include "export/devicecsv.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// An RFC 4180 reader of the test's own, written from the RFC rather than from ours.
std::vector<std::vector<std::string>> readRfc4180(std::string_view text) {
    // Starts with one empty row so the first field has a row to join. Each CRLF opens a new row,
    // and the final pop_back drops the empty row left after the last CRLF.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    // FieldStart means nothing of the field has been read yet. Plain is unquoted text and Quoted
    // is inside quotes. QuoteInQuoted means a quote was just seen inside quotes; it is either the
    // first half of a doubled quote or the closing quote.
    enum { FieldStart, Plain, Quoted, QuoteInQuoted } state = FieldStart;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only a CR directly followed by LF ends a row, so a lone CR or LF outside quotes is kept
        // as field text.
        const bool lineEnd = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        if (state == Quoted) {
            // Inside quotes every character, commas and line breaks included, joins the field. A
            // quote moves to QuoteInQuoted so the next character decides what it was.
            c == '"' ? state = QuoteInQuoted : (field += c, state);
            continue;
        }
        // A doubled quote stands for one quote, so "say ""hi""" reads back as say "hi".
        if (state == QuoteInQuoted && c == '"') {
            field += '"';
            state = Quoted;
            continue;
        }
        // This is reached from every state except Quoted, so a comma or CRLF right after a closing
        // quote ends the field.
        if (c == ',' || lineEnd) {
            rows.back().push_back(field);
            field.clear();
            state = FieldStart;
            if (lineEnd) {
                ++i;
                rows.emplace_back();
            }
        } else if (c == '"' && state == FieldStart) {
            state = Quoted;
        } else {
            // After a closing quote only a comma or CRLF may follow.
            EXPECT_NE(state, QuoteInQuoted) << "text after a closing quote";
            field += c;
            state = Plain;
        }
    }
    // A text that does not end in CRLF leaves a field or a row unfinished. An empty text leaves
    // one empty row, which pop_back removes, so no rows are returned.
    EXPECT_TRUE(rows.back().empty() && field.empty()) << "the last row must end in CRLF";
    rows.pop_back();
    return rows;
}

TEST(DeviceCsv, ReadsBackWithAnyRfc4180Reader) {
    // Fields are in the order IP, MAC, Remark, Online. The remarks cover a quote with a comma,
    // non-ASCII text, an embedded LF, two formula starts and an empty remark.
    const std::vector<Device> devices = {
        {"198.51.100.11", "02:00:00:00:01:01", "打印机 \"lobby\", 2F", true},
        {"198.51.100.12", "00:00:0c:12:34:56", "line one\nline two 🖨", false},
        {"198.51.100.13", "02:00:00:00:01:03", "=HYPERLINK(\"http://x\")", false},
        {"198.51.100.14", "02:00:00:00:01:04", "-1+2", true},
        {"198.51.100.15", "02:00:00:00:01:05", "", true},
    };
    // The vendor lookup tells locally administered MACs by their "02:" prefix. The name lookup
    // names one address only, so the Name column holds both filled and empty cells.
    const std::string csv = devicesCsv(
        devices,
        [](const Device& device) {
            return device.MAC.rfind("02:", 0) == 0 ? std::string("locally administered")
                                                   : std::string("Cisco Systems, Inc");
        },
        [](const Device& device) { return device.IP == "198.51.100.11" ? "打印机.local" : ""; });
    ASSERT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u) << "a byte-order mark first";
    // Parsing starts after the three bytes of the byte-order mark.
    const auto rows = readRfc4180(std::string_view(csv).substr(3));
    // Online becomes true or false, and remarks starting with "=" or "-" gain an apostrophe.
    // Quotes, commas and the embedded line feed come back unchanged.
    const std::vector<std::vector<std::string>> expected = {
        {"IP", "MAC", "Remark", "Online", "Vendor", "Name"},
        {"198.51.100.11", "02:00:00:00:01:01", "打印机 \"lobby\", 2F", "true", "locally administered",
         "打印机.local"},
        {"198.51.100.12", "00:00:0c:12:34:56", "line one\nline two 🖨", "false", "Cisco Systems, Inc", ""},
        {"198.51.100.13", "02:00:00:00:01:03", "'=HYPERLINK(\"http://x\")", "false", "locally administered",
         ""},
        {"198.51.100.14", "02:00:00:00:01:04", "'-1+2", "true", "locally administered", ""},
        {"198.51.100.15", "02:00:00:00:01:05", "", "true", "locally administered", ""},
    };
    EXPECT_EQ(rows, expected);
}

// Even fields that need no quoting are quoted, and every line, the last included, ends in CRLF.
TEST(DeviceCsv, EveryFieldIsQuotedAndTheHeaderToo) {
    const auto nothing = [](const Device&) { return std::string(); };
    const std::string csv = devicesCsv({{"198.51.100.11", "02:00:00:00:01:01", "", true}}, nothing, nothing);
    EXPECT_EQ(csv,
              "\xEF\xBB\xBF\"IP\",\"MAC\",\"Remark\",\"Online\",\"Vendor\",\"Name\"\r\n"
              "\"198.51.100.11\",\"02:00:00:00:01:01\",\"\",\"true\",\"\",\"\"\r\n");
}

// What a spreadsheet could run as a formula, also in a cell it splits off at a tab, ';' or ',',
// and also behind white space or characters that show as nothing.
TEST(DeviceCsv, AnythingThatCouldStartAFormulaIsGuarded) {
    struct Case {
        const char* text;
        const char* cell;
    };
    // A guarded cell gets an apostrophe just inside its opening quote. The cases include "=", "+",
    // "-", "@", a tab or a CR at the start, after leading spaces or invisible characters, or after
    // a tab, ';' or ',' further in. An "=" or "-" elsewhere, as in "a=b" or "x-1", is left alone.
    // Inner quotes are still doubled after the guard is added.
    const Case cases[] = {
        {"=x", "\"'=x\""},
        {"+x", "\"'+x\""},
        {"-x", "\"'-x\""},
        {"@x", "\"'@x\""},
        {"\tx", "\"'\tx\""},
        {"\rx", "\"'\rx\""},
        {" =1+1", "\"' =1+1\""},
        {"\u00a0\u3000@SUM(A1)", "\"'\u00a0\u3000@SUM(A1)\""},
        {"\xEF\xBB\xBF=1+1", "\"'\xEF\xBB\xBF=1+1\""},  // a byte-order mark
        {"\u200b=1+1", "\"'\u200b=1+1\""},              // a zero-width space
        {"\u202e=1+1", "\"'\u202e=1+1\""},              // a bidirectional override
        {"ok;=cmd|' /C calc'!A0", "\"'ok;=cmd|' /C calc'!A0\""},
        {"a\t=1+1", "\"'a\t=1+1\""},
        {"a, -1", "\"'a, -1\""},
        {"a;\u200b +1", "\"'a;\u200b +1\""},
        {"=\"quoted\"", "\"'=\"\"quoted\"\"\""},
        {"a=b", "\"a=b\""},
        {"1,5 m", "\"1,5 m\""},
        {"a; b", "\"a; b\""},
        {"x-1", "\"x-1\""},
        {"打印机 -2F", "\"打印机 -2F\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"", "\"\""},
    };
    for (const Case& c : cases) {
        // csvCell returns one whole cell, surrounding quotes included.
        EXPECT_EQ(csvCell(c.text), c.cell) << c.text;
    }
}

// A reader of tab-separated values that undoes the four escapes, written from the format's rule.
std::vector<std::vector<std::string>> readTsv(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A tab ends a field, and an LF ends both the field and the row, so a tab just before an
        // LF yields a final empty field.
        if (c == '\t' || c == '\n') {
            row.push_back(field);
            field.clear();
            if (c == '\n') {
                rows.push_back(row);
                row.clear();
            }
        } else if (c == '\\') {
            // A backslash at the very end reads as '\0' and falls to the failure branch.
            const char escaped = i + 1 < text.size() ? text[++i] : '\0';
            switch (escaped) {
                case '\\': field += '\\'; break;
                case 't': field += '\t'; break;
                case 'n': field += '\n'; break;
                case 'r': field += '\r'; break;
                // Only four escapes exist, so a literal backslash in a field must come out
                // doubled.
                default: ADD_FAILURE() << "an unknown escape: \\" << escaped;
            }
        } else {
            // A raw CR here would mean a carriage return in a field went out unescaped.
            EXPECT_NE(c, '\r') << "a carriage return left as it is";
            field += c;
        }
    }
    EXPECT_TRUE(row.empty() && field.empty()) << "the last line must end in LF";
    return rows;
}

TEST(DeviceTsv, HoldsTheCsvsFieldsOneRowALine) {
    // The remarks include a CRLF pair, a tab after a letter, and a path whose backslashes are
    // followed by n and t. Those must come back as backslashes and letters, not as control
    // characters.
    const std::vector<Device> devices = {
        {"198.51.100.11", "02:00:00:00:01:01", "打印机 \"lobby\", 2F", true},
        {"198.51.100.12", "00:00:0c:12:34:56", "line one\nline two\r\nthree 🖨", false},
        {"198.51.100.13", "02:00:00:00:01:03", "=HYPERLINK(\"http://x\")", false},
        {"198.51.100.14", "02:00:00:00:01:04", "a\t=1+1", true},
        {"198.51.100.15", "02:00:00:00:01:05", "C:\\share\\n\\t", true},
        {"198.51.100.16", "02:00:00:00:01:06", "", true},
    };
    // The vendor of non-local MACs holds a tab, so escaping must also reach the looked-up columns.
    const auto vendorOf = [](const Device& device) {
        return device.MAC.rfind("02:", 0) == 0 ? std::string("locally administered")
                                               : std::string("Cisco\tSystems");
    };
    const auto nameOf = [](const Device& device) {
        return device.IP == "198.51.100.11" ? "打印机.local" : "";
    };
    const std::string tsv = devicesTsv(devices, vendorOf, nameOf);
    // rfind from position 0 can match only at the start, so this requires the TSV to open with the
    // header and nothing before it.
    EXPECT_NE(tsv.rfind("IP\tMAC\tRemark\tOnline\tVendor\tName\n", 0), std::string::npos)
        << "the header first, with no byte-order mark: " << tsv;
    const std::string csv = devicesCsv(devices, vendorOf, nameOf);
    // Comparing parses rather than bytes lets each format keep its own quoting, while the field
    // values, apostrophe guard included, must match.
    EXPECT_EQ(readTsv(tsv), readRfc4180(std::string_view(csv).substr(kCsvByteOrderMark.size())))
        << "the CSV's fields, formula guard and all, with no quotes of its own";
}

// Backslash, tab, LF and CR become two-character escapes, so a\b<TAB>c<LF>d<CR>e is written as
// a\\b\tc\nd\re. The "-1" remark gets the same apostrophe as in CSV. Nothing is quoted, and each
// line ends in LF alone.
TEST(DeviceTsv, EscapesWhatWouldSplitAFieldOrARow) {
    const auto nothing = [](const Device&) { return std::string(); };
    const std::string tsv = devicesTsv({{"198.51.100.11", "02:00:00:00:01:01", "a\\b\tc\nd\re", true},
                                        {"198.51.100.12", "02:00:00:00:01:02", "-1", false}},
                                       nothing, nothing);
    EXPECT_EQ(tsv,
              "IP\tMAC\tRemark\tOnline\tVendor\tName\n"
              "198.51.100.11\t02:00:00:00:01:01\ta\\\\b\\tc\\nd\\re\ttrue\t\t\n"
              "198.51.100.12\t02:00:00:00:01:02\t'-1\tfalse\t\t\n");
}

}  // namespace
}  // namespace lumo

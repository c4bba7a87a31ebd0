/*
 * Splits CSV text one record at a time, quotes fields for writing, and screens cell text that a
 * spreadsheet could run as a formula. readCsvRecord walks the bytes with a single quoted flag, so
 * separators and line breaks inside quotes stay in the field. mightBeFormula tests the start of
 * the text and the start after each tab, ';' or ',' with formulaStartsAt, which decodes UTF-8 and
 * skips white space and format characters.
 */
#include "text/csv.h"

#include "text/unicodeclass.h"
#include "text/utf8.h"

namespace lumo {

std::size_t readCsvRecord(std::string_view text, std::size_t pos, char separator,
                          std::vector<std::string>& fields) {
    fields.clear();
    std::string field;
    bool quoted = false;
    // A quote can open quoting in the middle of a field, and the quoted part joins the same field:
    // a"b,c"d reads as the one field ab,cd.
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (pos + 1 < text.size() && text[pos + 1] == '"') {
                field += '"';
                ++pos;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            fields.push_back(std::move(field));
            field.clear();
        } else if (c == '\n' || (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n')) {
            pos += c == '\r' ? 2 : 1;
            fields.push_back(std::move(field));
            return pos;
        } else {
            field += c;
        }
    }
    // At the end of the text the last field is always added, so empty text gives one empty field
    // and a trailing separator gives an empty last field.
    fields.push_back(std::move(field));
    return pos;
}

namespace {

bool isFormulaStart(char32_t c) {
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

// Whether the cell that starts at pos would start a formula.
bool formulaStartsAt(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        const Utf8Step step = decodeUtf8(text, pos);
        if (isFormulaStart(step.codePoint)) {
            return true;
        }
        if (!isUnicodeSpace(step.codePoint) && !isFormatCharacter(step.codePoint)) {
            return false;
        }
        pos += step.length;
    }
    return false;
}

}  // namespace

bool mightBeFormula(std::string_view text) {
    if (formulaStartsAt(text, 0)) {
        return true;
    }
    // Every tab, ';' or ',' counts here, even one inside quotes, so text is taken for a formula
    // whenever any cell a spreadsheet might split it into could be one.
    for (std::size_t at = 0; (at = text.find_first_of("\t;,", at)) != std::string_view::npos; ++at) {
        if (formulaStartsAt(text, at + 1)) {
            return true;
        }
    }
    return false;
}

std::string csvField(std::string_view field) {
    std::string quoted = "\"";
    for (const char c : field) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

}  // namespace lumo

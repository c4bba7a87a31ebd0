/*
 * Rewrites JSON text in one pass so that the parser accepts valid JSON. Outside strings each run
 * of number characters is checked, and one that overflows is replaced by 0. Inside strings each
 * backslash escape is copied, or replaced when it is a lone surrogate. Everything else is copied
 * byte for byte, so invalid syntax still reaches the parser to be refused.
 */
#include "store/lenientjson.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "text/hex.h"

namespace lumo {
namespace {

// The code unit of the escape \uXXXX at text[pos], if one stands there.
std::optional<unsigned> unicodeEscapeAt(std::string_view text, std::size_t pos) {
    // Six characters are needed: a backslash, u and four hex digits.
    if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') {
        return std::nullopt;
    }
    unsigned unit = 0;
    for (std::size_t i = pos + 2; i < pos + 6; ++i) {
        const int digit = hexDigitValue(text[i]);
        if (digit < 0) {
            return std::nullopt;
        }
        unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return unit;
}

// Follows JSON's number grammar: an optional minus, an integer without a leading zero, an optional
// fraction and exponent, and nothing after. "-0.5e+3" passes; "01", "1." and "+1" do not.
bool isJsonNumber(std::string_view token) {
    std::size_t pos = 0;
    const auto digits = [&] {
        const std::size_t start = pos;
        while (pos < token.size() && token[pos] >= '0' && token[pos] <= '9') {
            ++pos;
        }
        return pos - start;
    };
    if (pos < token.size() && token[pos] == '-') {
        ++pos;
    }
    const std::size_t integerStart = pos;
    const std::size_t integerDigits = digits();
    if (integerDigits == 0 || (integerDigits > 1 && token[integerStart] == '0')) {
        return false;
    }
    if (pos < token.size() && token[pos] == '.') {
        ++pos;
        if (digits() == 0) {
            return false;
        }
    }
    if (pos < token.size() && (token[pos] == 'e' || token[pos] == 'E')) {
        ++pos;
        if (pos < token.size() && (token[pos] == '+' || token[pos] == '-')) {
            ++pos;
        }
        if (digits() == 0) {
            return false;
        }
    }
    return pos == token.size();
}

// An escape at pos, in a string: a lone surrogate becomes U+FFFD, a pair and any other escape
// stay as written. Where the text goes on.
std::size_t copyEscape(std::string_view json, std::size_t pos, std::string& out) {
    const std::optional<unsigned> unit = unicodeEscapeAt(json, pos);
    // A high surrogate followed by an escaped low one is a valid pair and is copied. A low
    // surrogate first, or a high one without its partner, is replaced.
    if (unit && *unit >= 0xD800 && *unit <= 0xDFFF) {
        const std::optional<unsigned> next = unicodeEscapeAt(json, pos + 6);
        if (*unit <= 0xDBFF && next && *next >= 0xDC00 && *next <= 0xDFFF) {
            out.append(json.substr(pos, 12));
            return pos + 12;
        }
        out += "\\ufffd";
        return pos + 6;
    }
    out.append(json.substr(pos, std::min<std::size_t>(2, json.size() - pos)));
    return pos + 2;
}

// A number at pos: one too large for a double becomes 0. Where the text goes on.
std::size_t copyNumber(std::string_view json, std::size_t pos, std::string& out) {
    std::size_t end = pos;
    while (end < json.size() &&
           std::string_view("0123456789+-.eE").find(json[end]) != std::string_view::npos) {
        ++end;
    }
    const std::string token(json.substr(pos, end - pos));
    // Only a valid number with an infinite value is replaced: "1e999" becomes 0. "1e-999", which
    // underflows to a finite 0, stays as written, and so do malformed tokens.
    const bool overflows = isJsonNumber(token) && !std::isfinite(std::strtod(token.c_str(), nullptr));
    out += overflows ? std::string("0") : token;
    return end;
}

}  // namespace

std::optional<std::string> acceptableJson(std::string_view json) {
    if (json.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(json.size());
    bool inString = false;
    for (std::size_t pos = 0; pos < json.size();) {
        const char c = json[pos];
        // Escapes are consumed before the quote check, so an escaped quote never toggles inString.
        if (inString && c == '\\') {
            pos = copyEscape(json, pos, out);
            continue;
        }
        if (!inString && (c == '-' || (c >= '0' && c <= '9'))) {
            pos = copyNumber(json, pos, out);
            continue;
        }
        if (c == '"') {
            inString = !inString;
        }
        out += c;
        ++pos;
    }
    return out;
}

}  // namespace lumo

/*
 * Decodes UTF-8 one code point at a time, and builds validation, trimming and repair on that
 * single step. decodeUtf8 returns the code point, its byte length and whether it was valid. An
 * invalid sequence always yields kReplacementCharacter with length 1, so a caller that adds
 * step.length moves one byte forward and picks up again at the next one.
 */
#include "text/utf8.h"

#include "text/unicodeclass.h"

#include <algorithm>

namespace lumo {

// pos must lie within text, and the callers' loops guarantee it.
Utf8Step decodeUtf8(std::string_view text, std::size_t pos) {
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(pos);
    if (lead < 0x80) {
        return {lead, 1, true};
    }

    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t minimum = 0;
    // 0xC0 and 0xC1 are left out because they could only begin an overlong two-byte form. Leads of
    // 0xF5 and above would always exceed U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, codePoint = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    } else {
        return {kReplacementCharacter, 1, false};
    }
    // A sequence cut short by the end of the text fails on one byte instead of reading past the
    // end.
    if (pos + length > text.size()) {
        return {kReplacementCharacter, 1, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byteAt(pos + i);
        if ((next & 0xC0) != 0x80) {
            return {kReplacementCharacter, 1, false};
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // minimum rejects overlong forms: E0 80 80 decodes to 0, which is under 0x800. F4 90 80 80
    // gives 0x110000, which is past the limit, and surrogates are not scalar values.
    if (codePoint < minimum || codePoint > 0x10FFFF || surrogate) {
        return {kReplacementCharacter, 1, false};
    }
    return {codePoint, length, true};
}

// Each branch splits the bits into a lead byte and 6-bit continuation bytes. For example, U+00E9
// gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = decodeUtf8(text, pos);
        if (!step.valid) {
            return false;
        }
        pos += step.length;
    }
    return true;
}

// Keeps the span from the first byte to the last byte that is not Unicode white space, and an
// invalid byte counts as content. Empty text or text that is all white space gives an empty view.
std::string_view trimSpace(std::string_view text) {
    std::size_t start = std::string_view::npos;
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = decodeUtf8(text, pos);
        if (!step.valid || !isUnicodeSpace(step.codePoint)) {
            start = std::min(start, pos);
            end = pos + step.length;
        }
        pos += step.length;
    }
    return start == std::string_view::npos ? std::string_view() : text.substr(start, end - start);
}

// Each invalid byte becomes one replacement character. A three-byte sequence cut off after E2 82
// therefore becomes two of them.
std::string replaceInvalidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = decodeUtf8(text, pos);
        if (step.valid) {
            out.append(text.substr(pos, step.length));
        } else {
            appendUtf8(out, kReplacementCharacter);
        }
        pos += step.length;
    }
    return out;
}

}  // namespace lumo

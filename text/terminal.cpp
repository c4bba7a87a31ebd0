#include "text/terminal.h"

#include <unicode/uchar.h>

#include "text/hex.h"
#include "text/utf8.h"

namespace lumo {
namespace {

bool isBidiControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string terminalText(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = decodeUtf8(text, at);
        const char32_t c = step.codePoint;
        if (!step.valid || c < 0x20 || c == 0x7F) {
            out += "\\x";
            appendHex(out, static_cast<unsigned char>(text[at]), 2);
        } else if ((c >= 0x80 && c < 0xA0) || isBidiControl(c)) {
            out += "\\u{";
            appendHex(out, c, 4);
            out += '}';
        } else {
            out.append(text.substr(at, step.length));
        }
        at += step.length;
    }
    return out;
}

std::size_t displayWidth(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = decodeUtf8(text, at);
        at += step.length;
        const auto c = static_cast<UChar32>(step.codePoint);
        if ((U_GET_GC_MASK(c) & (U_GC_MN_MASK | U_GC_ME_MASK | U_GC_CF_MASK)) != 0) {
            continue;
        }
        const auto eastAsian = static_cast<UEastAsianWidth>(u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH));
        width += eastAsian == U_EA_WIDE || eastAsian == U_EA_FULLWIDTH ? 2 : 1;
    }
    return width;
}

}  // namespace lumo

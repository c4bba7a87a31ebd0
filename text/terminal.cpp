#include "text/terminal.h"

#include <unicode/uchar.h>

#include "text/hex.h"
#include "text/unicodeclass.h"
#include "text/utf8.h"

namespace lumo {
namespace {

constexpr char32_t kSoftHyphen = 0xAD;

// What a terminal would act on, or draw as nothing where the reader cannot see it: C1 controls,
// line and paragraph separators, and the format characters (bidirectional controls, zero-width
// spaces, the byte-order mark) but the soft hyphen, which terminals draw as a hyphen.
bool isEscapedAbove0x7F(char32_t c) {
    return (c >= 0x80 && c < 0xA0) || isLineOrParagraphSeparator(c) ||
           (isFormatCharacter(c) && c != kSoftHyphen);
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
        } else if (isEscapedAbove0x7F(c)) {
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
        if (c != kSoftHyphen && (U_GET_GC_MASK(c) & (U_GC_MN_MASK | U_GC_ME_MASK | U_GC_CF_MASK)) != 0) {
            continue;
        }
        const auto eastAsian = static_cast<UEastAsianWidth>(u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH));
        width += eastAsian == U_EA_WIDE || eastAsian == U_EA_FULLWIDTH ? 2 : 1;
    }
    return width;
}

}  // namespace lumo

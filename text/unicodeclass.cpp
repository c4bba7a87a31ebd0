/*
 * Classifies single code points. White space, bidirectional controls and line separators come from
 * fixed lists and ranges, and printable and format characters come from ICU's general category.
 */
#include "text/unicodeclass.h"

#include <unicode/uchar.h>

namespace lumo {

bool isUnicodeSpace(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        // The ten spaces from U+2000 to U+200A share one range. U+200B, the zero-width space,
        // falls outside it and is not white space.
        default: return c >= 0x2000 && c <= 0x200A;
    }
}

bool isPrintable(char32_t c) {
    // ICU files the space under Zs, which the mask below leaves out, so it is let in here.
    if (c == 0x20) {
        return true;
    }
    constexpr uint32_t kPrintableCategories =
        U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & kPrintableCategories) != 0;
}

bool isFormatCharacter(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_CF_MASK) != 0;
}

bool isBidiControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool isLineOrParagraphSeparator(char32_t c) {
    return c == 0x2028 || c == 0x2029;
}

}  // namespace lumo

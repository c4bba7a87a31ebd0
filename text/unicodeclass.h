// Character classes shared by the log format and the ARP parser.
#pragma once

namespace lumo {

// The Unicode White_Space property: ASCII white space, U+0085, U+00A0, U+1680, U+2000–U+200A,
// U+2028, U+2029, U+202F, U+205F and U+3000.
bool isUnicodeSpace(char32_t codePoint);

// Letters, marks, numbers, punctuation and symbols, plus the ASCII space. Control, format,
// private-use, unassigned characters and all other separators are not printable.
bool isPrintable(char32_t codePoint);

// The general category Cf (format): soft hyphen, zero-width characters, bidirectional controls, the
// byte-order mark and the like, which show as nothing.
bool isFormatCharacter(char32_t codePoint);

// The bidirectional embedding, override and isolate controls and the directional marks
// (U+202A–U+202E, U+2066–U+2069, U+200E, U+200F, U+061C), which reorder the text around them.
bool isBidiControl(char32_t codePoint);

// U+2028 and U+2029, which break a line as a line feed does.
bool isLineOrParagraphSeparator(char32_t codePoint);

}  // namespace lumo

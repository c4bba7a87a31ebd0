// Text for a terminal: nothing in it can move the cursor, recolour or reorder a line, and its
// width is counted in the terminal's columns.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumo {

// text with each C0 control, DEL, C1 control, line or paragraph separator and format character
// (bidirectional controls, zero-width characters, the byte-order mark; not the soft hyphen)
// written as an escape (\xNN for a byte below 0x80, \u{XXXX} otherwise), and each byte that is
// not UTF-8 as \xNN.
std::string terminalText(std::string_view text);

// The columns a terminal gives valid UTF-8 text: 2 for a wide or fullwidth East Asian character,
// 0 for a combining mark or a format character other than the soft hyphen, 1 for anything else.
std::size_t displayWidth(std::string_view text);

}  // namespace lumo

// The escape of one ASCII byte inside a quoted text, as the log writes it: C's escapes for the
// quote, the backslash and the named controls, \xNN for the other controls and DEL.
#pragma once

#include <string>

#include "text/hex.h"

namespace lumo {

inline void appendEscapedAscii(std::string& out, unsigned char byte) {
    switch (byte) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\a': out += "\\a"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        case '\v': out += "\\v"; return;
        default: break;
    }
    if (byte < 0x20 || byte == 0x7F) {
        out += "\\x";
        appendHex(out, byte, 2);
    } else {
        out += static_cast<char>(byte);
    }
}

}  // namespace lumo

// UTF-8 decoding and encoding with one rule for bad input: each invalid byte stands alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumo {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Utf8Step {
    char32_t codePoint = 0;  // kReplacementCharacter when !valid
    std::size_t length = 1;  // bytes consumed; 1 for an invalid byte
    bool valid = false;
};

// Decodes the character starting at text[pos]. Overlong forms, surrogates, code points above
// U+10FFFF and truncated sequences are invalid, and then only their first byte is consumed.
Utf8Step decodeUtf8(std::string_view text, std::size_t pos);

void appendUtf8(std::string& out, char32_t codePoint);

// Whether text is valid UTF-8 throughout.
bool isValidUtf8(std::string_view text);

// text without the white space (the Unicode White_Space property) at either end.
std::string_view trimSpace(std::string_view text);

// Every invalid byte becomes U+FFFD; valid text comes back unchanged.
std::string replaceInvalidUtf8(std::string_view text);

}  // namespace lumo

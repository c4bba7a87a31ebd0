// The lines and words of a file of devices, as its readers take them apart.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace lumo {

struct TextLine {
    std::size_t number = 0;  // 1 for the first
    std::string_view text;   // without its line end (LF or CRLF)
};

std::vector<TextLine> textLines(std::string_view content);

// The words of text split at ASCII white space.
std::vector<std::string_view> wordsOf(std::string_view text);

// text up to a '#' that starts a comment, without the white space around it.
std::string_view withoutComment(std::string_view text);

// The first line holding more than white space (and, with comments, more than a comment); nullptr
// when there is none.
const TextLine* firstContentLine(const std::vector<TextLine>& lines, bool comments);

// Counts the lines up to each position asked for, in increasing order, in one pass over text.
class LineCounter {
public:
    explicit LineCounter(std::string_view text) : m_text(text) {}
    // The number of the line that holds pos.
    std::size_t lineAt(std::size_t pos);

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_line = 1;
};

}  // namespace lumo

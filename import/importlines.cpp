/*
 * Splits import content into numbered lines and words, drops '#' comments and ASCII white space,
 * and finds the first line with content. Lines and words are views into the caller's content,
 * which must outlive them. Readers rely on this to turn a line back into a byte offset.
 * LineCounter turns byte offsets into line numbers by counting newlines onward from the last
 * offset it was given.
 */
#include "import/importlines.h"

#include <algorithm>

namespace lumo {
namespace {

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trimmedAscii(std::string_view text) {
    while (!text.empty() && isAsciiSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isAsciiSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::vector<TextLine> textLines(std::string_view content) {
    std::vector<TextLine> lines;
    std::size_t number = 1;
    for (std::size_t start = 0; start < content.size(); ++number) {
        std::size_t end = content.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? content.size() : end + 1;
        end = end == std::string_view::npos ? content.size() : end;
        std::string_view text = content.substr(start, end - start);
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        lines.push_back({number, text});
        start = next;
    }
    return lines;
}

std::vector<std::string_view> wordsOf(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        if (isAsciiSpace(text[at])) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        while (at < text.size() && !isAsciiSpace(text[at])) {
            ++at;
        }
        words.push_back(text.substr(start, at - start));
    }
    return words;
}

// Cuts at the first '#' wherever it stands, then trims both ends.
std::string_view withoutComment(std::string_view text) {
    return trimmedAscii(text.substr(0, text.find('#')));
}

// With comments true, a line holding only a comment counts as empty.
const TextLine* firstContentLine(const std::vector<TextLine>& lines, bool comments) {
    for (const TextLine& line : lines) {
        if (!(comments ? withoutComment(line.text) : trimmedAscii(line.text)).empty()) {
            return &line;
        }
    }
    return nullptr;
}

// Counts only the newlines between the last position and pos. An earlier pos returns the last
// count unchanged, and a pos past the end is clamped to it.
std::size_t LineCounter::lineAt(std::size_t pos) {
    const std::size_t end = std::min(pos, m_text.size());
    if (end > m_pos) {
        m_line += static_cast<std::size_t>(std::count(m_text.begin() + m_pos, m_text.begin() + end, '\n'));
        m_pos = end;
    }
    return m_line;
}

}  // namespace lumo

/*
 * Formats log records as text. formatRecord writes time=, level= and msg= pairs plus the caller's
 * attributes. It passes each message, key and value through appendLogText, which leaves text bare
 * unless needsQuoting finds something a reader could misparse; appendQuoted then escapes it.
 * formatFallbackRecord is the form for standard error: the message stays bare and only the
 * attributes are quoted. Both forms take their time from localTime, which floors to the second.
 */
#include "logging/logformat.h"

#include <ctime>

#include "text/asciiescape.h"
#include "text/hex.h"
#include "text/unicodeclass.h"
#include "text/utcoffset.h"
#include "text/utf8.h"

namespace lumo {
namespace {

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            // appendEscapedAscii handles ASCII bytes; the three branches below handle non-ASCII
            // text.
            appendEscapedAscii(out, byte);
            ++pos;
            continue;
        }
        const Utf8Step step = decodeUtf8(text, pos);
        if (!step.valid) {
            // Each byte that does not start valid UTF-8 is written as \x and two hex digits.
            out += "\\x";
            appendHex(out, byte, 2);
        } else if (isPrintable(step.codePoint)) {
            // A printable non-ASCII character is copied as its original bytes, unescaped.
            out.append(text.substr(pos, step.length));
        } else if (step.codePoint < 0x10000) {
            // A code point below 0x10000 takes four hex digits; any larger one takes eight after
            // \U.
            out += "\\u";
            appendHex(out, step.codePoint, 4);
        } else {
            out += "\\U";
            appendHex(out, step.codePoint, 8);
        }
        pos += step.length;
    }
    out += '"';
}

// Whole seconds rounded down, so an instant before 1970 keeps its milliseconds positive.
std::tm localTime(LogClock::time_point when) {
    const std::time_t seconds = LogClock::to_time_t(std::chrono::floor<std::chrono::seconds>(when));
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

std::string formatTm(const std::tm& local, const char* pattern) {
    char buffer[64];
    // strftime returns 0 when the result does not fit the 64 bytes, which gives an empty string.
    const std::size_t length = std::strftime(buffer, sizeof buffer, pattern, &local);
    return std::string(buffer, length);
}

}  // namespace

bool needsQuoting(std::string_view text) {
    if (text.empty()) {
        return true;
    }
    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == ' ' || byte == '=' || byte == '"') {
                return true;
            }
            ++pos;
            continue;
        }
        const Utf8Step step = decodeUtf8(text, pos);
        // U+FFFD is quoted even where it was validly encoded.
        if (!step.valid || step.codePoint == kReplacementCharacter || isUnicodeSpace(step.codePoint) ||
            !isPrintable(step.codePoint)) {
            return true;
        }
        pos += step.length;
    }
    return false;
}

void appendLogText(std::string& out, std::string_view text) {
    if (needsQuoting(text)) {
        appendQuoted(out, text);
    } else {
        out.append(text);
    }
}

std::string formatLogTime(LogClock::time_point when) {
    const std::tm local = localTime(when);
    // Both values are floored, so the difference is always between 0 and 999 and fills exactly
    // three digits. At 0.25 s before 1970, the second floors to -1 and millis is 750, giving
    // 23:59:59.750. At 09:15:30.2504, millis is 250, written '2', '5', '0'.
    const auto millis =
        std::chrono::floor<std::chrono::milliseconds>(when) - std::chrono::floor<std::chrono::seconds>(when);

    std::string out = formatTm(local, "%Y-%m-%dT%H:%M:%S.");
    const auto ms = static_cast<int>(millis.count());
    out += static_cast<char>('0' + ms / 100);
    out += static_cast<char>('0' + ms / 10 % 10);
    out += static_cast<char>('0' + ms % 10);

    // tm_gmtoff is the offset that applied at that instant, so it follows daylight saving time.
    out += utcOffsetText(local.tm_gmtoff, true);
    return out;
}

std::string formatFallbackTime(LogClock::time_point when) {
    return formatTm(localTime(when), "%Y/%m/%d %H:%M:%S");
}

std::string formatRecord(LogClock::time_point when, std::string_view msg, const LogAttrs& attrs) {
    std::string line = "time=" + formatLogTime(when) + " level=INFO msg=";
    appendLogText(line, msg);
    for (const LogAttr& attr : attrs) {
        line += ' ';
        appendLogText(line, attr.key);
        line += '=';
        appendLogText(line, attr.value);
    }
    line += '\n';
    return line;
}

std::string formatFallbackRecord(LogClock::time_point when, std::string_view msg, const LogAttrs& attrs) {
    std::string line = formatFallbackTime(when) + " INFO ";
    // Unlike formatRecord, the message is appended raw, even when it holds spaces or control
    // bytes.
    line.append(msg);
    for (const LogAttr& attr : attrs) {
        line += ' ';
        appendLogText(line, attr.key);
        line += '=';
        appendLogText(line, attr.value);
    }
    // The line can already end in a line feed only when there are no attributes and the message
    // ends with one: a value ending in a line feed would have been quoted.
    if (line.back() != '\n') {
        line += '\n';
    }
    return line;
}

}  // namespace lumo

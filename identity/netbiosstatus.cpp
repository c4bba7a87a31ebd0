#include "identity/netbiosstatus.h"

#include "text/bigendian.h"
#include "text/utf8.h"

namespace lumo {
namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kEncodedNameSize = 34;  // length byte, 32 letters, the root's zero
constexpr std::uint16_t kTypeNodeStatus = 0x21;
constexpr std::uint16_t kClassIn = 1;
constexpr std::size_t kNameEntrySize = 18;  // 15 name bytes, the suffix, 2 bytes of flags
constexpr std::uint16_t kGroupName = 0x8000;

// The bytes of a name as they may be shown: control bytes dropped, then the padding.
std::string shownName(std::span<const std::uint8_t> raw) {
    std::string name;
    for (const std::uint8_t byte : raw) {
        if (byte >= 0x80) {
            appendUtf8(name, kReplacementCharacter);
        } else if (byte >= 0x20 && byte != 0x7F) {
            name += static_cast<char>(byte);
        }
    }
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    return name;
}

}  // namespace

std::vector<std::uint8_t> netbiosStatusQuery(std::uint16_t id) {
    std::vector<std::uint8_t> query;
    appendBigEndian16(query, id);
    appendBigEndian16(query, 0);  // a query, no broadcast, no recursion
    appendBigEndian16(query, 1);
    appendBigEndian16(query, 0);
    appendBigEndian16(query, 0);
    appendBigEndian16(query, 0);
    // "*" padded with zeros to 16 bytes, each byte as two letters from 'A' (first-level encoding).
    query.push_back(32);
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t byte = i == 0 ? '*' : 0;
        query.push_back(static_cast<std::uint8_t>('A' + (byte >> 4)));
        query.push_back(static_cast<std::uint8_t>('A' + (byte & 0x0F)));
    }
    query.push_back(0);
    appendBigEndian16(query, kTypeNodeStatus);
    appendBigEndian16(query, kClassIn);
    return query;
}

std::optional<std::string> parseNetbiosStatus(std::span<const std::uint8_t> response, std::uint16_t id) {
    if (response.size() < kHeaderSize || readBigEndian16(response, 0) != id) {
        return std::nullopt;
    }
    const std::uint16_t flags = readBigEndian16(response, 2);
    if ((flags & 0x8000) == 0 || (flags & 0x000F) != 0 || readBigEndian16(response, 6) == 0) {
        return std::nullopt;  // not a response, an error, or no answer
    }
    // The answer's name is the question's "*": in full, or as a pointer to a copy earlier on.
    std::size_t pos = kHeaderSize;
    if (pos < response.size() && (response[pos] & 0xC0) == 0xC0) {
        pos += 2;
    } else if (pos + kEncodedNameSize <= response.size() && response[pos] == 32 &&
               response[pos + kEncodedNameSize - 1] == 0) {
        pos += kEncodedNameSize;
    } else {
        return std::nullopt;
    }
    if (pos + 11 > response.size() || readBigEndian16(response, pos) != kTypeNodeStatus ||
        readBigEndian16(response, pos + 2) != kClassIn) {
        return std::nullopt;
    }
    const std::size_t dataLength = readBigEndian16(response, pos + 8);
    const std::size_t data = pos + 10;
    if (dataLength < 1 || data + dataLength > response.size()) {
        return std::nullopt;
    }
    const std::size_t names = response[data];
    if (1 + names * kNameEntrySize > dataLength) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < names; ++i) {
        const auto entry = response.subspan(data + 1 + i * kNameEntrySize, kNameEntrySize);
        const std::uint8_t suffix = entry[15];
        if ((readBigEndian16(entry, 16) & kGroupName) == 0 && (suffix == 0x00 || suffix == 0x20)) {
            const std::string name = shownName(entry.first(15));
            if (!name.empty()) {
                return name;
            }
        }
    }
    return std::nullopt;
}

}  // namespace lumo

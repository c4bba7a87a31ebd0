/*
 * Builds the multicast DNS reverse question for an IPv4 address and reads an answer to it
 * strictly. mdnsReverseQuery encodes the PTR question for reverseName's text through c-ares.
 * parseMdnsReverseAnswer checks the header against the same identifier, skips the questions and
 * walks the answer records until the first PTR record in class IN whose owner equals that reverse
 * name. It reads that record's name with readName and hands it to cleanNetworkName. readName
 * decodes every name here and never reads past the span it is given.
 */
#include "identity/mdnsreverse.h"

#include <ares.h>
#include <arpa/inet.h>
#include <strings.h>

#include "identity/names.h"
#include "text/bigendian.h"

namespace lumo {
namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::uint16_t kTypePtr = 12;
constexpr std::uint16_t kClassIn = 1;
constexpr std::uint16_t kUnicastResponse = 0x8000;  // in a question's class (RFC 6762 §5.4)
constexpr std::size_t kMaxWireName = 255;
constexpr std::size_t kMaxMessage = 9000;  // RFC 6762 §17: more is never sent

// Reads the name at pos; next is where the record goes on. Every compression pointer must point
// before the one that led to it, so that no name can loop.
std::optional<std::string> readName(std::span<const std::uint8_t> message, std::size_t pos,
                                    std::size_t& next) {
    std::string name;
    std::size_t wireLength = 0;
    // Starts at the name itself, so a first pointer must lead backward from where the name begins
    // and each later one backward from the previous target; offsets strictly fall and the walk
    // ends.
    std::size_t limit = pos;  // a pointer must point before this
    bool jumped = false;
    for (;;) {
        if (pos >= message.size()) {
            return std::nullopt;
        }
        const std::uint8_t length = message[pos];
        if ((length & 0xC0) == 0xC0) {
            if (pos + 1 >= message.size()) {
                return std::nullopt;
            }
            // The offset is the low 14 bits of the two bytes; e.g. 0xC0 0x0C points to offset 12,
            // just after the header.
            const std::size_t target = static_cast<std::size_t>(readBigEndian16(message, pos) & 0x3FFF);
            if (target >= limit) {
                return std::nullopt;
            }
            // Only the first pointer sets next: the record goes on after those two bytes, however
            // long the name they lead to is.
            if (!jumped) {
                next = pos + 2;
                jumped = true;
            }
            limit = target;
            pos = target;
            continue;
        }
        if ((length & 0xC0) != 0) {
            return std::nullopt;  // the extended label types are unused
        }
        if (length == 0) {
            if (!jumped) {
                next = pos + 1;
            }
            return name;
        }
        // Counts each label with its length byte, and the +1 below is the root's zero, so "a.bc"
        // takes 2 + 3 + 1 = 6 bytes.
        wireLength += 1 + length;
        if (wireLength + 1 > kMaxWireName || pos + 1 + length > message.size()) {
            return std::nullopt;
        }
        if (!name.empty()) {
            name += '.';
        }
        name.append(reinterpret_cast<const char*>(message.data() + pos + 1), length);
        pos += 1 + length;
    }
}

}  // namespace

std::string reverseName(std::uint32_t address) {
    const std::uint32_t host = ntohl(address);
    return std::to_string(host & 0xFF) + "." + std::to_string(host >> 8 & 0xFF) + "." +
           std::to_string(host >> 16 & 0xFF) + "." + std::to_string(host >> 24) + ".in-addr.arpa";
}

std::vector<std::uint8_t> mdnsReverseQuery(std::uint16_t id, std::uint32_t address) {
    unsigned char* built = nullptr;
    int length = 0;
    // Recursion desired is 0 and the maximum UDP size is 0, so no EDNS record is added; the class
    // carries the unicast-response bit.
    if (ares_create_query(reverseName(address).c_str(), kClassIn | kUnicastResponse, kTypePtr, id, 0, &built,
                          &length, 0) != ARES_SUCCESS) {
        return {};
    }
    // The bytes are copied out so the c-ares buffer can be freed at once; when building fails,
    // built is never read and the result is empty.
    std::vector<std::uint8_t> query(built, built + length);
    ares_free_string(built);
    return query;
}

std::optional<std::string> parseMdnsReverseAnswer(std::span<const std::uint8_t> message, std::uint16_t id,
                                                  std::uint32_t address) {
    // Rejects a message before reading further when it is shorter than a header, larger than any
    // mDNS message, or under another identifier.
    if (message.size() < kHeaderSize || message.size() > kMaxMessage || readBigEndian16(message, 0) != id) {
        return std::nullopt;
    }
    const std::uint16_t flags = readBigEndian16(message, 2);
    if ((flags & 0x8000) == 0 || (flags & 0x000F) != 0) {
        return std::nullopt;  // not a response, or an error
    }
    const std::size_t questions = readBigEndian16(message, 4);
    const std::size_t answers = readBigEndian16(message, 6);
    std::size_t pos = kHeaderSize;
    for (std::size_t i = 0; i < questions; ++i) {
        std::size_t next = 0;
        // Each question is a name followed by four bytes of type and class; a count larger than
        // the message holds fails on a read past its end.
        if (!readName(message, pos, next) || next + 4 > message.size()) {
            return std::nullopt;
        }
        pos = next + 4;
    }
    const std::string wanted = reverseName(address);
    for (std::size_t i = 0; i < answers; ++i) {
        std::size_t next = 0;
        const std::optional<std::string> owner = readName(message, pos, next);
        // Ten fixed bytes follow an owner name: type, class, TTL and data length.
        if (!owner || next + 10 > message.size()) {
            return std::nullopt;
        }
        const std::uint16_t type = readBigEndian16(message, next);
        const std::uint16_t recordClass =
            readBigEndian16(message, next + 2) & 0x7FFF;  // less the cache-flush bit
        const std::size_t dataLength = readBigEndian16(message, next + 8);
        const std::size_t data = next + 10;
        if (data + dataLength > message.size()) {
            return std::nullopt;
        }
        // Owners compare case-insensitively, and comparing the lengths first keeps a longer owner
        // from matching on its prefix.
        if (type == kTypePtr && recordClass == kClassIn && owner->size() == wanted.size() &&
            strncasecmp(owner->data(), wanted.data(), wanted.size()) == 0) {
            std::size_t end = 0;
            // The PTR name is read in a span that ends with its record, so its labels cannot run
            // past the record, while pointers can still reach back into the earlier message; end
            // must then land exactly on the record's end.
            const std::optional<std::string> name = readName(message.first(data + dataLength), data, end);
            if (!name || end != data + dataLength) {
                return std::nullopt;
            }
            const std::string clean = cleanNetworkName(*name);
            // The first matching record decides: a name that cleans to nothing gives nullopt, and
            // later records are not looked at.
            return clean.empty() ? std::nullopt : std::optional(clean);
        }
        // Records of any other type, class or owner are skipped whole.
        pos = data + dataLength;
    }
    return std::nullopt;
}

}  // namespace lumo

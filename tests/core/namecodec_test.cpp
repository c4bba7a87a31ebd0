// The readers of what name servers answer: every byte of it comes from the network.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "identity/mdnsreverse.h"
#include "identity/names.h"
#include "identity/netbiosstatus.h"

namespace lumo {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::uint32_t kAsked = inet_addr("198.51.100.13");
constexpr std::uint16_t kId = 0x5a17;

// Big-endian, as DNS headers are: 0x5a17 gives the byte 0x5a, then 0x17.
void put16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// A DNS name on the wire: each part is a length byte followed by its bytes, and a zero byte ends
// the name. For example, {"printer", "local"} gives 7 printer 5 local 0.
Bytes labels(const std::vector<std::string>& parts) {
    Bytes out;
    for (const std::string& part : parts) {
        out.push_back(static_cast<std::uint8_t>(part.size()));
        out.insert(out.end(), part.begin(), part.end());
    }
    out.push_back(0);
    return out;
}

// A responder's answer: our question repeated, then a PTR record whose owner points at it.
Bytes mdnsAnswer(const Bytes& ptrData, std::uint16_t id = kId, const std::string& owner = "13") {
    // The header words are the id, flags 0x8400 (with the response bit set), one question, one
    // answer and no other records. The question name starts at offset 12, right after this 12-byte
    // header.
    Bytes out;
    for (const std::uint16_t word : {id, std::uint16_t{0x8400}, std::uint16_t{1}, std::uint16_t{1},
                                     std::uint16_t{0}, std::uint16_t{0}}) {
        put16(out, word);
    }
    const Bytes question = labels({owner, "100", "51", "198", "in-addr", "arpa"});
    out.insert(out.end(), question.begin(), question.end());
    // Type 12 is PTR. The question's class is 1 with the top bit set, matching what
    // mdnsReverseQuery sends.
    put16(out, 12);
    put16(out, 0x8001);
    // A compression pointer to offset 12, so the answer's owner is whatever the question named.
    // The owner parameter can therefore make the answer name another address.
    put16(out, 0xC00C);  // the owner: the question's name
    put16(out, 12);
    put16(out, 0x0001);
    // The TTL is written as two 16-bit words, 0 then 10, followed by the length of the PTR data.
    put16(out, 0);
    put16(out, 10);
    put16(out, static_cast<std::uint16_t>(ptrData.size()));
    out.insert(out.end(), ptrData.begin(), ptrData.end());
    return out;
}

TEST(MdnsReverse, TheQueryAsksForThePtrOfTheReverseNameWithTheUnicastBit) {
    // The id and the reverse name are the values the answers below must echo back.
    EXPECT_EQ(reverseName(kAsked), "13.100.51.198.in-addr.arpa");
    const Bytes query = mdnsReverseQuery(kId, kAsked);
    Bytes expected;
    for (const std::uint16_t word :
         {kId, std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{0}, std::uint16_t{0}, std::uint16_t{0}}) {
        put16(expected, word);
    }
    const Bytes name = labels({"13", "100", "51", "198", "in-addr", "arpa"});
    expected.insert(expected.end(), name.begin(), name.end());
    put16(expected, 12);
    put16(expected, 0x8001);
    EXPECT_EQ(query, expected);
}

TEST(MdnsReverse, OnlyAWellFormedAnswerForTheAddressAskedGivesAName) {
    const Bytes good = mdnsAnswer(labels({"printer", "local"}));
    ASSERT_EQ(parseMdnsReverseAnswer(good, kId, kAsked), "printer.local");

    Bytes truncated = good;
    // Cutting three bytes ends the message inside the PTR data.
    truncated.resize(good.size() - 3);
    Bytes loop = mdnsAnswer({0xC0, 0x00});  // its name points at itself, forward of the question
    // at is the offset of the PTR data's two-byte pointer. Rewriting it to point to that same
    // offset makes following the pointer lead back to it forever. The message is under 256 bytes,
    // so at >> 8 is 0.
    const std::size_t at = loop.size() - 2;
    loop[at] = static_cast<std::uint8_t>(0xC0 | at >> 8);
    loop[at + 1] = static_cast<std::uint8_t>(at);
    // A pointer to offset 255, which is past the end of this message.
    Bytes forward = mdnsAnswer({0xC0, 0xFF});
    Bytes tooLong;
    // Five labels of 63 bytes take 5 × 64 + 1 = 321 bytes, over the 255-byte limit for a name.
    for (int i = 0; i < 5; ++i) {
        tooLong.push_back(63);
        tooLong.insert(tooLong.end(), 63, 'a');
    }
    tooLong.push_back(0);
    // A length byte of 64 is one past the largest length a label may have.
    Bytes longLabel = {64};
    longLabel.insert(longLabel.end(), 64, 'a');
    longLabel.push_back(0);
    Bytes request = good;
    // Byte 2 is the high byte of the flags; clearing it removes the response bit.
    request[2] = 0;  // a query, not a response

    struct Case {
        const char* name;
        Bytes message;
        std::optional<std::string> expected;
    };
    // A byte that is not valid UTF-8 rejects the whole name. Control characters (ESC, DEL, newline
    // and C1 U+0085) are removed while the printable rest, such as "[31m", is kept. A name with
    // nothing left gives no name rather than an empty one.
    const std::vector<Case> cases = {
        {"truncated", truncated, std::nullopt},
        {"empty", {}, std::nullopt},
        {"looping compression", loop, std::nullopt},
        {"pointer forward", forward, std::nullopt},
        {"name past 255 bytes", mdnsAnswer(tooLong), std::nullopt},
        {"label past 63 bytes", mdnsAnswer(longLabel), std::nullopt},
        {"wrong id", mdnsAnswer(labels({"printer", "local"}), kId + 1), std::nullopt},
        {"names another address", mdnsAnswer(labels({"printer", "local"}), kId, "14"), std::nullopt},
        {"a request", request, std::nullopt},
        {"not UTF-8", mdnsAnswer(labels({"pr\xC3(nter", "local"})), std::nullopt},
        {"UTF-8 kept", mdnsAnswer(labels({"打印机", "local"})), "打印机.local"},
        {"control characters dropped", mdnsAnswer(labels({"pri\x1b[31mnter\x7f", "lo\ncal"})),
         "pri[31mnter.local"},
        {"C1 controls dropped", mdnsAnswer(labels({"a\u0085b", "local"})), "ab.local"},
        {"nothing but controls", mdnsAnswer(labels({"\x01\x02"})), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseMdnsReverseAnswer(c.message, kId, kAsked), c.expected) << c.name;
    }
}

// A node status response carrying names (15 bytes, the suffix, group flag).
Bytes netbiosAnswer(const std::vector<std::tuple<std::string, std::uint8_t, bool>>& names,
                    std::uint16_t id = kId) {
    // This header has no question and one answer. The answer's name is copied from the query, so
    // it matches what netbiosStatusQuery sends.
    Bytes out;
    for (const std::uint16_t word : {id, std::uint16_t{0x8400}, std::uint16_t{0}, std::uint16_t{1},
                                     std::uint16_t{0}, std::uint16_t{0}}) {
        put16(out, word);
    }
    const Bytes query = netbiosStatusQuery(id);
    // Offset 12 skips the header. The 34 bytes are the length byte 32, the 32 encoded bytes and
    // the ending zero.
    out.insert(out.end(), query.begin() + 12, query.begin() + 12 + 34);  // the name "*"
    // Type 0x21 and class 1 are followed by a TTL of zero, written as two words.
    put16(out, 0x21);
    put16(out, 1);
    put16(out, 0);
    put16(out, 0);
    // The data is a count byte, then 18 bytes per name: 15 bytes padded with spaces, the suffix
    // byte and two flag bytes. A group name has the top flag bit set.
    Bytes data = {static_cast<std::uint8_t>(names.size())};
    for (const auto& [name, suffix, group] : names) {
        std::string padded = name;
        padded.resize(15, ' ');
        data.insert(data.end(), padded.begin(), padded.end());
        data.push_back(suffix);
        put16(data, group ? 0x8400 : 0x0400);
    }
    data.insert(data.end(), 46, 0);  // the statistics
    put16(out, static_cast<std::uint16_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(NetbiosStatus, TheQueryIsANodeStatusForStar) {
    const Bytes query = netbiosStatusQuery(kId);
    // The query is 12 header bytes, 34 bytes of encoded name and 4 bytes of type and class, 50 in
    // all.
    ASSERT_EQ(query.size(), 50u);
    EXPECT_EQ(query[0], 0x5a);
    EXPECT_EQ(query[1], 0x17);
    EXPECT_EQ(query[12], 32);
    // Each byte of "*" and its 15 zero bytes of padding is split into two half-bytes, each added
    // to 'A'. So 0x2A gives "CK" and each zero byte gives "AA".
    EXPECT_EQ(std::string(query.begin() + 13, query.begin() + 45), "CK" + std::string(30, 'A'));
    EXPECT_EQ(query[45], 0);
    EXPECT_EQ(Bytes(query.end() - 4, query.end()), (Bytes{0, 0x21, 0, 1}));
}

TEST(NetbiosStatus, TakesTheFirstUniqueWorkstationOrServerName) {
    Bytes truncated = netbiosAnswer({{"WINBOX", 0x00, false}});
    // Removing 60 bytes takes the 46 bytes of statistics and 14 bytes of the single 18-byte name
    // entry.
    truncated.resize(truncated.size() - 60);
    struct Case {
        const char* name;
        Bytes message;
        std::optional<std::string> expected;
    };
    // Only a unique name with suffix 0x00 or 0x20 is taken, the first one in order. The byte 0x81
    // becomes U+FFFD, and control bytes are dropped.
    const std::vector<Case> cases = {
        {"workstation", netbiosAnswer({{"WINBOX", 0x00, false}, {"LUMOTEST", 0x00, true}}), "WINBOX"},
        {"group names skipped", netbiosAnswer({{"LUMOTEST", 0x00, true}, {"OFFICE", 0x20, false}}), "OFFICE"},
        {"other types skipped", netbiosAnswer({{"OFFICE", 0x03, false}, {"OFFICE2", 0x20, false}}),
         "OFFICE2"},
        {"only a group", netbiosAnswer({{"LUMOTEST", 0x00, true}}), std::nullopt},
        {"OEM bytes", netbiosAnswer({{"B\x81RO", 0x00, false}}), "B\uFFFDRO"},
        {"control bytes dropped", netbiosAnswer({{"A\nB\x1b", 0x00, false}}), "AB"},
        {"wrong id", netbiosAnswer({{"WINBOX", 0x00, false}}, kId + 1), std::nullopt},
        {"truncated", truncated, std::nullopt},
        {"header only", Bytes(12, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseNetbiosStatus(c.message, kId), c.expected) << c.name;
    }
}

TEST(NetworkName, IsValidUtf8WithoutControlsOrAFinalDot) {
    EXPECT_EQ(cleanNetworkName("nas.example.test."), "nas.example.test");
    // The string is built with length 5 so that its NUL byte is kept and must be removed along
    // with the tab.
    EXPECT_EQ(cleanNetworkName(std::string("a\tb\0c", 5)), "abc");
    EXPECT_EQ(cleanNetworkName("\xFF"), "");
    // 253 bytes is the longest name kept; one more byte gives the empty string, not a shortened
    // name.
    EXPECT_EQ(cleanNetworkName(std::string(253, 'a')), std::string(253, 'a'));
    EXPECT_EQ(cleanNetworkName(std::string(254, 'a')), "");
}

// A name must not be able to pass for more of lumo's own lines, or turn the words around it.
TEST(NetworkName, LosesWhatWouldRewriteTheTextAroundIt) {
    // Line and paragraph separators become spaces, so a name cannot start a new line.
    // Bidirectional overrides, embeddings, isolates and marks are removed. A soft hyphen U+00AD is
    // kept.
    struct Case {
        const char* name;
        std::string raw;
        std::string kept;
    };
    const Case cases[] = {
        {"line and paragraph separators as spaces", "nas.example.test (DNS)\u2028First seen/首次发现\u2029x",
         "nas.example.test (DNS) First seen/首次发现 x"},
        {"overrides and embeddings dropped", "evil\u202Egnp.exe\u202A\u202B\u202C\u202D", "evilgnp.exe"},
        {"isolates dropped", "\u2066a\u2067b\u2068c\u2069", "abc"},
        {"marks dropped", "x\u200Ey\u200Fz\u061C", "xyz"},
        {"the rest kept", "打印机-2\u00AD.local", "打印机-2\u00AD.local"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cleanNetworkName(c.raw), c.kept) << c.name;
    }
}

}  // namespace
}  // namespace lumo

// Files of known devices, a MAC and a name each, in the formats other tools keep them in: what a
// file holds, line by line, before anything is decided about it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// Told from the content, never from the file's name.
enum class ImportFormat {
    LumoCsv,        // lumo's export: the window's (with a byte-order mark) or lumo-scan -f csv
    LumoTsv,        // lumo-scan -f tsv
    Csv,            // any CSV with a MAC and a name column, or two columns without a header
    Tsv,            // the same, tab-separated
    SemicolonCsv,   // the same, split by ';'
    DnsmasqLeases,  // EXPIRY MAC IP HOSTNAME CLIENTID
    DnsmasqHosts,   // dhcp-host= lines of a dnsmasq configuration
    IscDhcp,        // dhcpd.leases, and host declarations as dhcpd.conf has them
    Ethers,         // /etc/ethers: MAC NAME
};

// Why a line gives no device.
enum class SkipReason {
    None,
    NotRecord,      // not a line of the format: too few fields, or none that holds a MAC
    NoMac,          // a device line without a MAC (a client id only, a DHCPv6 lease)
    NotMac,         // the MAC field holds no MAC (detail)
    GroupMac,       // a group (multicast) or the broadcast MAC
    NoName,         // the name is empty, or the format's "none" (dnsmasq's *)
    NameIsAddress,  // the name is an IPv4 address (an ethers line may give one in place of a name)
    NameNotUtf8,
    NameTooLong,  // longer than kMaxNameBytes once cleaned
    Superseded,   // a later declaration of the same lease or MAC (otherLine) stands in its place
    Conflict,     // the same MAC with another name on otherLine
    Repeat,       // the same MAC and name as otherLine
};

// One device line as a format reads it: texts as written, nothing checked but the format's own
// rules.
struct ImportRecord {
    std::size_t line = 0;  // 1 for the first line of the file
    std::string mac;
    std::string name;
    bool verbatim = false;  // lumo's own export: the name is taken as written, not trimmed
    SkipReason skip = SkipReason::None;
    std::size_t otherLine = 0;  // Superseded: the line that stands in its place
};

struct ParsedImport {
    enum class Problem { None, Unreadable, UnknownFormat };
    Problem problem = Problem::None;
    std::string error;  // Unreadable: why, as the system or the file check says it
    ImportFormat format = ImportFormat::Csv;
    std::vector<ImportRecord> records;  // in the file's order; blank and comment lines give none
};

// The largest file read: far more than any network's list of devices.
inline constexpr std::size_t kMaxImportFileSize = std::size_t{64} << 20;

// content as the format it is in; UnknownFormat when it is in none of them.
ParsedImport parseImport(std::string_view content);

// The file at path (a regular file, a symlink to one included, of at most kMaxImportFileSize
// bytes), as parseImport reads it.
ParsedImport readImport(const std::string& path);

}  // namespace lumo

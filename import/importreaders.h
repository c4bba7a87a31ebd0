// The readers behind parseImport, one per family of formats. Each takes content without its
// byte-order mark and gives nullopt when content is in no format of its family.
#pragma once

#include <optional>
#include <string_view>

#include "import/importformat.h"

namespace lumo {

// lumo's CSV and TSV exports, told by their header.
std::optional<ParsedImport> readLumoExport(std::string_view content);

// CSV, TSV or ';'-separated with a header that names a MAC column and a name column.
std::optional<ParsedImport> readHeadedTable(std::string_view content);

// Two columns without a header, a MAC and a name in either order, split by one of separators.
std::optional<ParsedImport> readTwoColumns(std::string_view content, std::string_view separators);

// dnsmasq's lease file, or the dhcp-host= lines of its configuration.
std::optional<ParsedImport> readDnsmasq(std::string_view content);

// ISC dhcpd's lease and host declarations.
std::optional<ParsedImport> readIscDhcp(std::string_view content);

// /etc/ethers.
std::optional<ParsedImport> readEthers(std::string_view content);

}  // namespace lumo

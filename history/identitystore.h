// What the sources said of each device as the history keeps it: a row of identity_records per
// MAC, address, source, kind and value, with when it was first and last heard.
#pragma once

#include <string>
#include <vector>

#include "history/sqlite.h"
#include "identity/identityrecord.h"

namespace lumo {

// Inside a transaction: keeps what a names pass heard (records of MACs in any form arp prints;
// others are passed over). What a source said of a device, of one kind, replaces what it said of
// that before; a value heard again keeps its first seen; what a source did not say this time stays
// as it was. The error, if any.
sql::Error keepIdentity(sql::Database& db, const std::vector<IdentityRecord>& records);

// The records of every address on prefix, by the history's MAC and address, each device's in the
// order of source, kind and value; error holds the fault of a statement that failed.
IdentityByDevice identityOfPrefix(sql::Database& db, const std::string& prefix, sql::Error& error);

// The records of one device after another, through one statement.
class IdentityReader {
public:
    explicit IdentityReader(sql::Database& db);
    // What the history keeps of mac (its form) at ip; none when it keeps nothing, or the read failed.
    std::vector<IdentityRecord> at(const std::string& mac, const std::string& ip);

private:
    sql::Statement m_statement;
};

// With ?1 a time: what was last heard before it.
inline constexpr const char* kPruneIdentity = R"sql(DELETE FROM identity_records WHERE last_seen_ms < ?1)sql";

// With ?1 the MAC and ?2 a prefix: what was heard of a device at an address on the prefix.
inline constexpr const char* kForgetIdentity = R"sql(
DELETE FROM identity_records WHERE mac = ?1 AND substr(ip, 1, length(?2)) = ?2
)sql";

}  // namespace lumo

// The networks of each prefix and what each knows of its devices, as the history keeps them in
// its tables networks and network_devices.
#pragma once

#include <set>
#include <string>

#include "history/history.h"
#include "history/sqlite.h"

namespace lumo {

// Inside a scan's transaction: loads the prefix's networks with their devices, hands them to
// scan.networkStep and keeps the network it returns (what changed of it) and the events it tells.
// Fills recorded's networkId, events and each device's tellMe. The error, if any.
sql::Error stepNetworkOf(sql::Database& db, const ScanRecord& scan, RecordedScan& recorded);

// The MACs the user asked about on the prefix's last scanned network.
std::set<std::string> tellMeMacs(sql::Database& db, const std::string& prefix, sql::Error& error);

// Sets the flag of key (the history's form) on the prefix's last scanned network; false when that
// network does not know it. The error, if any.
sql::Error setTellMeOn(sql::Database& db, const std::string& prefix, const std::string& key, bool on,
                       bool& changed);

// Statements with ?1 the prefix and ?2 the MAC: forget a device on every network of the prefix.
inline constexpr const char* kForgetNetworkDevice = R"sql(
DELETE FROM network_devices WHERE mac = ?2 AND network IN (SELECT id FROM networks WHERE prefix = ?1)
)sql";

// ?1 a MAC in the history's form, known on every network though never seen there: a device the
// user told lumo of. A MAC a network already knows stays as it is.
inline constexpr const char* kMarkKnown = R"sql(
INSERT INTO network_devices (network, mac, last_ip, last_seen_ms, missed, gone, tell_me)
SELECT id, ?1, '', 0, 0, 1, 0 FROM networks WHERE true
ON CONFLICT (network, mac) DO NOTHING
)sql";

// Statements with ?1 the prefix and ?2 the MAC: forget its events on every network of the prefix.
inline constexpr const char* kForgetNetworkEvents = R"sql(
DELETE FROM events WHERE mac = ?2 AND network IN (SELECT id FROM networks WHERE prefix = ?1)
)sql";

// What was last seen before ?1, and what only a network pruned so held.
inline constexpr const char* kPruneNetworkDevices =
    R"sql(DELETE FROM network_devices WHERE last_seen_ms < ?1 AND last_seen_ms > 0)sql";
inline constexpr const char* kPruneNetworks = R"sql(DELETE FROM networks WHERE last_ms < ?1)sql";
inline constexpr const char* kPruneOfNetworksGone = R"sql(
DELETE FROM network_gateways WHERE network NOT IN (SELECT id FROM networks);
DELETE FROM networks_met_in_change WHERE network NOT IN (SELECT id FROM networks);
DELETE FROM network_devices WHERE network NOT IN (SELECT id FROM networks);
DELETE FROM events WHERE network NOT IN (SELECT id FROM networks);
DELETE FROM watchers WHERE network NOT IN (SELECT id FROM networks);
)sql";

}  // namespace lumo

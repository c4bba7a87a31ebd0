// Statements run on a history file behind lumo's back, as another program or an older lumo would.
#pragma once

#include <sqlite3.h>
#include <string>

#include <gtest/gtest.h>

namespace lumo::testing {

inline void sqlite(const std::string& path, const std::string& statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_free(error);
    sqlite3_close(db);
}

// What makes a history of version 5 one of version 4: the names of each card at each address back
// in the columns of names, found when they were last heard.
inline constexpr const char* kBackToVersion4 = R"sql(
CREATE TABLE names (
    mac TEXT NOT NULL,
    ip TEXT NOT NULL,
    dns TEXT NOT NULL,
    mdns TEXT NOT NULL,
    netbios TEXT NOT NULL,
    found_ms INTEGER NOT NULL,
    PRIMARY KEY (mac, ip)
);
CREATE INDEX names_by_found ON names (found_ms);
INSERT INTO names (mac, ip, dns, mdns, netbios, found_ms)
    SELECT mac, ip, max(CASE source WHEN 'dns' THEN value ELSE '' END),
           max(CASE source WHEN 'mdns' THEN value ELSE '' END),
           max(CASE source WHEN 'netbios' THEN value ELSE '' END), max(last_seen_ms)
    FROM identity_records WHERE kind = 'name' GROUP BY mac, ip;
DROP TABLE identity_records;
PRAGMA user_version = 4;
)sql";

// What makes a history of version 5 one of version 3: then the tables version 4 added.
inline const std::string kBackToVersion3 =
    std::string(kBackToVersion4) +
    "DROP TABLE network_device_scans; DROP TABLE network_gateways; DROP TABLE networks_met_in_change; "
    "DROP TABLE events; DROP TABLE watchers; PRAGMA user_version = 3;";

}  // namespace lumo::testing

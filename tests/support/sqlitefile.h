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

// What makes a history of version 4 one of version 3: the tables version 4 added.
inline constexpr const char* kBackToVersion3 =
    "DROP TABLE network_device_scans; DROP TABLE network_gateways; DROP TABLE networks_met_in_change; "
    "DROP TABLE events; DROP TABLE watchers; PRAGMA user_version = 3;";

}  // namespace lumo::testing

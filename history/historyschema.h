// The history's schema: its migrations from one version to the next, and the check that a file
// holds nothing lumo did not make.
#pragma once

#include <cstdint>
#include <string>

#include "history/sqlite.h"

namespace lumo {

inline constexpr int kHistorySchemaVersion = 5;

// Brings db's schema from version up to ours, each step in a transaction of its own that sets its
// version number. The error, if any.
sql::Error migrateSchema(sql::Database& db, std::int64_t version);

// Empty when db's schema holds only what lumo makes: no trigger, no view, its tables as tables, and,
// up to our version, no object lumo never made. Otherwise it names the first object that is not.
// error says why the schema could not be read.
std::string foreignSchemaObject(sql::Database& db, std::int64_t version, sql::Error& error);

}  // namespace lumo

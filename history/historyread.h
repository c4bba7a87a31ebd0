// What the history knows of a network's devices, read for the history window and lumo-scan.
#pragma once

#include <string>
#include <vector>

#include "history/history.h"
#include "history/sqlite.h"

namespace lumo {

// Every device ever seen on prefix, in MAC order, each with what the sources said of it at its
// last address; error holds the fault of a statement that failed (what was read before it is
// returned).
std::vector<KnownDevice> readKnownDevices(sql::Database& db, const std::string& prefix, sql::Error& error);

}  // namespace lumo

// Opening the history's database file: the user's own links only, the locks that lumo processes
// sharing it take, damaged files kept aside, and the schema.
#pragma once

#include <string>

#include "files/ownlinks.h"
#include "files/uniquefd.h"
#include "history/sqlite.h"

namespace lumo {

inline constexpr const char* kHistoryFileName = "lumo-history.sqlite3";
inline constexpr int kHistorySchemaVersion = 1;

class HistoryFile {
public:
    // Opens the database at path, creating it (mode 0600) when missing. Through the user's own
    // symlinks only, never a FIFO or a device. A file that is no database, or a damaged one, is
    // kept aside under a new name and a new one started, when no other lumo has it open. A schema
    // newer than ours is opened read-only. Each fault logs one line and leaves the file closed.
    explicit HistoryFile(const std::string& path);
    ~HistoryFile();
    HistoryFile(const HistoryFile&) = delete;
    HistoryFile& operator=(const HistoryFile&) = delete;

    bool isOpen() const { return m_db.isOpen(); }
    bool isReadOnly() const { return m_readOnly; }
    sql::Database& database() { return m_db; }

private:
    bool openDatabase(const OwnPath& target, bool mayRepair);
    bool startAfresh(const OwnPath& target);
    bool prepareSchema();

    sql::Database m_db;
    UniqueFd m_lock;  // holds the shared flock while the database is open
    bool m_readOnly = false;
};

}  // namespace lumo

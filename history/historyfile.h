// Opening the history's database file so that nobody else's file, journal or schema is ever used:
// only in a directory no other user can write to, through the user's own links, the file and its
// journals the user's own; a lock that follows the file's name; damaged files kept aside.
#pragma once

#include <sys/types.h>
#include <string>

#include "files/ownlinks.h"
#include "files/uniquefd.h"
#include "history/sqlite.h"

namespace lumo {

inline constexpr const char* kHistoryFileName = "lumo-history.sqlite3";
// lumo's own lock, on a byte of the file below the range SQLite locks (from 0x40000000): held
// exclusively while a lumo checks the file alone, shared while lumo processes use it.
inline constexpr off_t kHistoryLockByte = 0x3FFFFFFF;

class HistoryFile {
public:
    // Opens the database at path, creating it (mode 0600) when missing, then the journal. A file
    // that is no database, or a damaged one, is kept aside and a new one begun when no other lumo
    // has it open. A schema newer than ours is opened read-only. Each fault logs one line and
    // leaves the history off, error() saying why.
    explicit HistoryFile(const std::string& path);
    ~HistoryFile();
    HistoryFile(const HistoryFile&) = delete;
    HistoryFile& operator=(const HistoryFile&) = delete;

    bool isOpen() const { return m_db.isOpen(); }
    bool isReadOnly() const { return m_readOnly; }
    // Why the history is off; empty while it is open.
    const std::string& error() const { return m_error; }
    sql::Database& database() { return m_db; }

    // Before each write: when another file has been put at the name meanwhile (a backup restored
    // with mv, a sync tool), closes this one and opens that one. False when the history is off.
    bool followName();

    // After a statement failed: a file SQLite found damaged is checked at the next start, also
    // where the quick check at opening would not have seen it.
    void noteFailure(const sql::Error& error);

private:
    bool open();
    bool openFileAtName();
    bool openDatabase(bool alone);
    bool openNewerReadOnly(std::int64_t version, bool alone);
    bool startAfresh();
    bool keepStaleJournalsAside();
    bool off(const std::string& why);
    bool isAtName() const;

    OwnPath m_target;
    UniqueFd m_fd;  // holds lumo's lock; closed only after the database, which shares its file
    sql::Database m_db;
    dev_t m_device = 0;  // what m_fd is, for comparing with what stands at the name
    ino_t m_inode = 0;
    bool m_readOnly = false;
    bool m_startedAfresh = false;  // once: a new file that is damaged too is not set aside again
    bool m_journalsStale = false;  // the journals at the names are those of a file replaced
    std::string m_error;
};

}  // namespace lumo

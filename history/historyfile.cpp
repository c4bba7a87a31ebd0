#include "history/historyfile.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "files/damagedcopy.h"
#include "files/filelock.h"
#include "logging/logger.h"

namespace lumo {
namespace {

constexpr int kBusyMilliseconds = 2000;
constexpr auto kSharedLockPatience = std::chrono::seconds(2);

// Version 1. Presence is kept as runs: consecutive scans of a prefix in which one MAC had one
// address and answered, or did not, throughout. Extending a run rewrites only its row: no index
// holds what a scan changes.
constexpr const char* kSchema = R"sql(
CREATE TABLE scans (
    id INTEGER PRIMARY KEY,
    prefix TEXT NOT NULL,
    interface TEXT NOT NULL,
    started_ms INTEGER NOT NULL,
    probes_sent INTEGER NOT NULL,
    answers INTEGER NOT NULL,
    devices INTEGER NOT NULL
);
CREATE INDEX scans_of_prefix ON scans (prefix, id);
CREATE TABLE runs (
    id INTEGER PRIMARY KEY,
    prefix TEXT NOT NULL,
    mac TEXT NOT NULL,
    ip TEXT NOT NULL,
    answered INTEGER NOT NULL,
    first_scan INTEGER NOT NULL,
    last_scan INTEGER NOT NULL,
    first_ms INTEGER NOT NULL,
    last_ms INTEGER NOT NULL
);
CREATE INDEX runs_of_mac ON runs (prefix, mac);
CREATE TABLE names (
    mac TEXT NOT NULL,
    ip TEXT NOT NULL,
    dns TEXT NOT NULL,
    mdns TEXT NOT NULL,
    netbios TEXT NOT NULL,
    found_ms INTEGER NOT NULL,
    PRIMARY KEY (mac, ip)
);
PRAGMA user_version = 1;
)sql";

// The journal is checkpointed at 1 MiB and cut back to that size, so that it stays small.
constexpr const char* kSettings[] = {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL",
                                     "PRAGMA wal_autocheckpoint = 256",
                                     "PRAGMA journal_size_limit = 1048576"};

bool isDamage(int code) {
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

void logOff(const std::string& why) {
    logInfo("history off", {{"file", kHistoryFileName}, {"err", why}});
}

}  // namespace

HistoryFile::HistoryFile(const std::string& path) {
    const OwnPath target = resolveOwnLinks(path);
    if (!target.error.empty()) {
        logOff(target.error);
        return;
    }
    const int directory = target.directory.get();
    m_lock.reset(::openat(directory, target.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!m_lock && errno == ENOENT) {
        // Ours alone from the start: SQLite would make it 0644 less the umask, and its -wal and
        // -shm files take the database's mode.
        m_lock.reset(::openat(directory, target.name.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    }
    struct stat status {};
    if (!m_lock || ::fstat(m_lock.get(), &status) != 0) {
        logOff(std::strerror(errno));
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        logOff("not a regular file");
        return;
    }
    // Alone with the file, this lumo may check it and put a damaged one aside; otherwise it
    // shares the file with the others that have it open, after waiting a little for one that
    // checks it under its exclusive lock.
    const bool alone = ::flock(m_lock.get(), LOCK_EX | LOCK_NB) == 0;
    if (!alone && lockPatiently(m_lock.get(), LOCK_SH, kSharedLockPatience) != 0) {
        logOff("another lumo holds the file for too long");
        return;
    }
    if (!openDatabase(target, alone)) {
        m_db.close();
        return;
    }
    ::flock(m_lock.get(), LOCK_SH);
}

HistoryFile::~HistoryFile() {
    m_db.close();  // before m_lock goes, and the lock with it
}

bool HistoryFile::openDatabase(const OwnPath& target, bool mayRepair) {
    const auto damaged = [&](const std::string& why) {
        if (!mayRepair) {
            logOff("damaged (" + why + "), and another lumo has it open");
            return false;
        }
        return startAfresh(target);
    };
    if (const sql::Error error = m_db.open(target.path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW)) {
        logOff(error.text);
        return false;
    }
    m_db.exec("PRAGMA busy_timeout = " + std::to_string(kBusyMilliseconds));
    const std::optional<std::int64_t> version = m_db.integer("PRAGMA user_version");
    if (!version) {
        const sql::Error error = m_db.lastError();
        return isDamage(error.code) ? damaged(error.text) : (logOff(error.text), false);
    }
    if (*version > kHistorySchemaVersion) {
        logInfo("history read-only",
                {{"file", kHistoryFileName},
                 {"err", "schema version " + std::to_string(*version) + " is newer than ours"}});
        m_readOnly = true;
        return !m_db.open(target.path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW);
    }
    if (mayRepair) {
        sql::Statement check = m_db.prepare("PRAGMA quick_check");
        const int stepped = check.step();
        if (stepped != SQLITE_ROW || check.text(0) != "ok") {
            const sql::Error error = m_db.lastError();
            if (stepped == SQLITE_ROW || isDamage(error.code)) {
                return damaged(stepped == SQLITE_ROW ? "quick_check: " + check.text(0) : error.text);
            }
            logOff(error.text);
            return false;
        }
    }
    return prepareSchema();
}

// Keeps the damaged file and its journals aside, and opens a new, empty history in its place.
bool HistoryFile::startAfresh(const OwnPath& target) {
    m_db.close();
    const int directory = target.directory.get();
    const std::optional<std::string> ending = moveDamagedAside(directory, target.name, {"-wal", "-shm"});
    if (!ending) {
        logOff(std::string("keeping the damaged file aside: ") + std::strerror(errno));
        return false;
    }
    logInfo("history damaged; kept aside, a new one begins",
            {{"file", kHistoryFileName}, {"copy", target.name + *ending}});
    UniqueFd fresh(
        ::openat(directory, target.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fresh || ::flock(fresh.get(), LOCK_EX | LOCK_NB) != 0) {
        logOff(std::strerror(errno));
        return false;
    }
    m_lock = std::move(fresh);
    if (const sql::Error error = m_db.open(target.path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW)) {
        logOff(error.text);
        return false;
    }
    m_db.exec("PRAGMA busy_timeout = " + std::to_string(kBusyMilliseconds));
    return prepareSchema();
}

bool HistoryFile::prepareSchema() {
    for (const char* setting : kSettings) {
        sql::Statement pragma = m_db.prepare(setting);
        pragma.step();
    }
    const std::optional<std::int64_t> version = m_db.integer("PRAGMA user_version");
    if (version == 0) {
        // Migrations: each version's step, in order, in one transaction with its version number.
        if (const sql::Error error = m_db.exec(std::string("BEGIN IMMEDIATE;") + kSchema + "COMMIT;")) {
            m_db.exec("ROLLBACK");
            logOff(error.text);
            return false;
        }
    }
    return true;
}

}  // namespace lumo

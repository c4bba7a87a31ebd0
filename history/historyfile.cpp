#include "history/historyfile.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "files/damagedcopy.h"
#include "files/filelock.h"
#include "files/privatedirectory.h"
#include "history/historyschema.h"
#include "logging/logger.h"

namespace lumo {
namespace {

constexpr int kBusyMilliseconds = 2000;
constexpr auto kSharedLockPatience = std::chrono::seconds(2);
// Its name in the directory marks the file for the damage check at the next start.
constexpr const char* kCheckSuffix = ".check";
// Opening again when another file takes the name between the lock and the look: a few times.
constexpr int kOpenAttempts = 3;

// The journal is checkpointed at 8 MiB and cut back to that size: small, yet a scan of a few
// hundred devices, whose changes touch a page each, does not checkpoint (and sync) every time.
constexpr const char* kSettings[] = {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL",
                                     "PRAGMA wal_autocheckpoint = 2048",
                                     "PRAGMA journal_size_limit = 8388608"};

bool isDamage(int code) {
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

// What the quick check found, or why it could not run; empty when the file passed. damaged tells
// damage from another failure.
std::string quickCheckFault(sql::Database& db, bool& damaged) {
    sql::Statement check = db.prepare("PRAGMA quick_check");
    const int stepped = check.step();
    if (stepped == SQLITE_ROW && check.text(0) == "ok") {
        return {};
    }
    const sql::Error error = db.lastError();
    damaged = stepped == SQLITE_ROW || isDamage(error.code);
    return stepped == SQLITE_ROW ? "quick_check: " + check.text(0) : error.text;
}

// Why a file of ours at status may not be used; empty when it may.
std::string notOursError(const struct stat& status, const std::string& what) {
    if (!S_ISREG(status.st_mode)) {
        return what + " is not a regular file";
    }
    if (status.st_uid != ::geteuid()) {
        return what + " belongs to another user";
    }
    return {};
}

// The database's own file at name in directory, opened and ours alone: created 0600 when missing
// (SQLite would make it 0644 less the umask, and its journals take the database's mode).
UniqueFd openOwnFile(int directory, const std::string& name) {
    UniqueFd fd(::openat(directory, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd && errno == ENOENT) {
        fd.reset(::openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd && errno == EEXIST) {  // another lumo made it just now: use that one
            fd.reset(::openat(directory, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        }
    }
    return fd;
}

// Journal files, absent or the user's own regular files; a looser mode is made 0600. Looked at
// before SQLite opens them: a journal planted beside the file would be replayed into it.
std::string journalsError(int directory, const std::string& name) {
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string journal = name + suffix;
        struct stat status {};
        if (::fstatat(directory, journal.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            return journal + ": " + std::strerror(errno);
        }
        if (std::string why = notOursError(status, journal); !why.empty()) {
            return why;
        }
        // The directory is the user's alone: nothing can take the name between the look and this.
        if ((status.st_mode & 077) != 0 && ::fchmodat(directory, journal.c_str(), 0600, 0) != 0) {
            return journal + ": " + std::strerror(errno);
        }
    }
    return {};
}

}  // namespace

HistoryFile::HistoryFile(const std::string& path) : m_target(resolveOwnLinks(path)) {
    if (!m_target.error.empty()) {
        off(m_target.error);
        return;
    }
    open();
}

HistoryFile::~HistoryFile() {
    m_db.close();  // before m_fd: closing any descriptor of the file drops SQLite's locks on it
}

bool HistoryFile::off(const std::string& why) {
    m_db.close();
    m_fd.reset();  // releases lumo's lock, so that no other lumo waits for it
    m_error = why;
    logInfo("history off", {{"file", kHistoryFileName}, {"err", why}});
    return false;
}

bool HistoryFile::isAtName() const {
    struct stat atName {};
    return ::fstatat(m_target.directory.get(), m_target.name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 &&
           atName.st_dev == m_device && atName.st_ino == m_inode;
}

bool HistoryFile::open() {
    if (const std::string why = privateDirectoryError(m_target.directory.get()); !why.empty()) {
        return off(why);
    }
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        if (!openFileAtName()) {
            return false;
        }
        // Alone with the file, this lumo may check it and put a damaged one aside; otherwise it
        // shares it with the others, after waiting a little for one that checks it alone.
        const bool alone = lockByte(m_fd.get(), kHistoryLockByte, F_WRLCK) == 0;
        if (!alone && lockBytePatiently(m_fd.get(), kHistoryLockByte, F_RDLCK, kSharedLockPatience) != 0) {
            return off("another lumo holds the file for too long");
        }
        if (isAtName()) {  // the lock is on the file the name holds, not on one renamed over
            return openDatabase(alone);
        }
        m_fd.reset();
    }
    return off("the file is being replaced");
}

bool HistoryFile::openFileAtName() {
    const int directory = m_target.directory.get();
    struct stat atName {};
    if (::fstatat(directory, m_target.name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0) {
        if (std::string why = notOursError(atName, "the file"); !why.empty()) {
            return off(why);  // looked at before it is opened: opening a FIFO or a device does something
        }
    }
    m_fd = openOwnFile(directory, m_target.name);
    struct stat status {};
    if (!m_fd || ::fstat(m_fd.get(), &status) != 0) {
        return off(std::strerror(errno));
    }
    if (std::string why = notOursError(status, "the file"); !why.empty()) {
        return off(why);
    }
    if ((status.st_mode & 077) != 0 && ::fchmod(m_fd.get(), 0600) != 0) {
        return off(std::string("chmod: ") + std::strerror(errno));
    }
    m_device = status.st_dev;
    m_inode = status.st_ino;
    return true;
}

// A newer lumo's history is read, never changed.
bool HistoryFile::openNewerReadOnly(std::int64_t version, bool alone) {
    logInfo("history read-only",
            {{"file", kHistoryFileName},
             {"err", "schema version " + std::to_string(version) + " is newer than ours"}});
    m_readOnly = true;
    if (const sql::Error error = m_db.open(m_target.path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW)) {
        return off(error.text);
    }
    return !alone || lockByte(m_fd.get(), kHistoryLockByte, F_RDLCK) == 0 ||
           off(std::string("lock: ") + std::strerror(errno));
}

bool HistoryFile::openDatabase(bool alone) {
    const int directory = m_target.directory.get();
    if (const std::string why = journalsError(directory, m_target.name); !why.empty()) {
        return off(why);
    }
    if (m_journalsStale && alone && !keepStaleJournalsAside()) {
        return false;
    }
    m_journalsStale = false;
    const std::string mark = m_target.name + kCheckSuffix;
    const bool marked = ::faccessat(directory, mark.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0;
    const auto damaged = [&](const std::string& why) {
        if (!alone || m_startedAfresh) {
            return off("damaged (" + why + (alone ? ")" : "), and another lumo has it open"));
        }
        logInfo("history damaged", {{"file", kHistoryFileName}, {"err", why}});
        return startAfresh();
    };
    if (const sql::Error error = m_db.open(m_target.path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW)) {
        return off(error.text);
    }
    m_db.exec("PRAGMA busy_timeout = " + std::to_string(kBusyMilliseconds));
    const std::optional<std::int64_t> version = m_db.integer("PRAGMA user_version");
    if (!version) {
        const sql::Error error = m_db.lastError();
        return isDamage(error.code) ? damaged(error.text) : off(error.text);
    }
    sql::Error schemaError;
    if (const std::string foreign = foreignSchemaObject(m_db, *version, schemaError); !foreign.empty()) {
        return off("the schema holds what lumo did not make: " + foreign);
    }
    if (schemaError) {
        return isDamage(schemaError.code) ? damaged(schemaError.text) : off(schemaError.text);
    }
    if (*version > kHistorySchemaVersion) {
        return openNewerReadOnly(*version, alone);
    }
    if (alone && marked) {
        // The quick check reads the whole file: only when a statement found it damaged.
        bool isDamaged = false;
        if (const std::string fault = quickCheckFault(m_db, isDamaged); !fault.empty()) {
            return isDamaged ? damaged(fault) : off(fault);
        }
        ::unlinkat(directory, mark.c_str(), 0);
    }
    for (const char* setting : kSettings) {
        sql::Statement pragma = m_db.prepare(setting);
        pragma.step();
    }
    if (const sql::Error error = migrateSchema(m_db, *version)) {
        return isDamage(error.code) ? damaged(error.text) : off(error.text);
    }
    // From checking alone to sharing, in one step: no other lumo can take it alone in between.
    if (alone && lockByte(m_fd.get(), kHistoryLockByte, F_RDLCK) != 0) {
        return off(std::string("lock: ") + std::strerror(errno));
    }
    return true;
}

// Keeps the damaged file and its journals aside, and opens a new, empty history in its place.
bool HistoryFile::startAfresh() {
    m_db.close();
    const int directory = m_target.directory.get();
    const std::optional<std::string> ending = moveDamagedAside(directory, m_target.name, {"-wal", "-shm"});
    if (!ending) {
        return off(std::string("keeping the damaged file aside: ") + std::strerror(errno));
    }
    ::unlinkat(directory, (m_target.name + kCheckSuffix).c_str(), 0);
    logInfo("history damaged; kept aside, a new one begins",
            {{"file", kHistoryFileName}, {"copy", m_target.name + *ending}});
    m_fd.reset();
    m_startedAfresh = true;
    return open();
}

bool HistoryFile::followName() {
    if (!isOpen()) {
        return false;
    }
    if (isAtName()) {
        return true;
    }
    logInfo("history replaced; the file at its name is opened", {{"file", kHistoryFileName}});
    // SQLite neither checkpoints nor removes the journal of a file that has moved: what stands at
    // the journal's names now belongs to the file replaced, and would be replayed into the new one.
    m_db.close();
    m_fd.reset();
    m_readOnly = false;
    m_journalsStale = true;
    return open();
}

// The journals of the file that was replaced, out of the way of the one at its name now.
bool HistoryFile::keepStaleJournalsAside() {
    const int directory = m_target.directory.get();
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string journal = m_target.name + suffix;
        if (::faccessat(directory, journal.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        const std::optional<std::string> ending = moveDamagedAside(directory, journal, {});
        if (!ending) {
            return off("keeping the replaced file's journal aside: " + std::string(std::strerror(errno)));
        }
        logInfo("history: the replaced file's journal is kept aside",
                {{"file", kHistoryFileName}, {"copy", journal + *ending}});
    }
    return true;
}

void HistoryFile::noteFailure(const sql::Error& error) {
    if (!isDamage(error.code)) {
        return;
    }
    const UniqueFd mark(::openat(m_target.directory.get(), (m_target.name + kCheckSuffix).c_str(),
                                 O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    logInfo("history damaged; it is checked at the next start",
            {{"file", kHistoryFileName}, {"err", error.text}});
}

}  // namespace lumo

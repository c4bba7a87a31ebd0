// The history's file among other users and other lumo processes: nobody else's database, journal or
// schema is used, a file renamed over is followed, starts at once all keep a history, and damage is
// kept aside, never over an earlier copy.
#include "history/historyfile.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "files/filelock.h"
#include "history/history.h"
#include "history/historyschema.h"
#include "logging/logger.h"
#include "tests/support/nobody.h"
#include "tests/support/sqlitefile.h"
#include "tests/support/tempdir.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using testing::kNobody;
using testing::kOtherUser;
using testing::sqlite;

const HistoryClock::time_point kStart = HistoryClock::time_point(std::chrono::hours(24 * 20000));

ScanRecord scanAt(int minute, const std::string& mac = "02:00:00:00:01:01") {
    return {"eth0 (198.51.100.1)",
            "198.51.100.",
            kStart + std::chrono::minutes(minute),
            true,
            1,
            {{"198.51.100.11", mac, "", true}}};
}

// A history that lumo made, with one scan in it, at path.
void makeHistory(const std::string& path) {
    History history(path, kStart);
    ASSERT_TRUE(history.record(scanAt(0)));
}

std::int64_t scansIn(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM scans", -1, &statement, nullptr);
    const std::int64_t n = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return n;
}

std::vector<std::string> damagedCopies(const fs::path& dir) {
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        const bool journal = name.ends_with("-wal") || name.ends_with("-shm");
        if (name.find(".damaged-") != std::string::npos && !journal) {
            copies.push_back(name);
        }
    }
    return copies;
}

// Runs body in a child process as uid; its exit status, or -1.
int asUser(uid_t uid, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(testing::becomeUser(uid) ? body() : 120);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class HistoryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::chmod(m_log.path().c_str(), 0777), 0);
        ASSERT_EQ(openLogFile(m_log.file("lumo.log")), "");
        ASSERT_EQ(::chmod(m_log.file("lumo.log").c_str(), 0666), 0);
    }
    std::string log() const { return testing::readFile(m_log.file("lumo.log")); }

    testing::TempDir m_log;
};

// Each as uid 65533 in a directory of the case's making, with what another user (65534) or the user
// itself left there; the history is used only where no other user could have put anything.
TEST_F(HistoryFileTest, OnlyTheUsersOwnFilesInAPrivateDirectoryAreUsed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as two users";
    }
    struct Case {
        const char* name;
        mode_t directoryMode;
        std::function<void(const std::string& path)> plant;  // as root, then handed to its owner
        const char* offBecause;                              // nullptr: the history is on
    };
    const auto chownTo = [](const std::string& path, uid_t uid) {
        ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0);
    };
    const auto victims = [&](const std::string& path) {
        makeHistory(path);
        chownTo(path, kOtherUser);
    };
    const Case cases[] = {
        {"a sticky directory that all may write to, with another user's empty file", 01777,
         [&](const std::string& path) {
             testing::writeFile(path, "");
             ::chmod(path.c_str(), 0666);
             chownTo(path, kNobody);
         },
         "writable by other users"},
        {"a directory its group may write to", 0770, nullptr, "writable by other users"},
        {"another user's database in the user's directory", 0700,
         [&](const std::string& path) {
             makeHistory(path);
             chownTo(path, kNobody);
         },
         "belongs to another user"},
        {"another user's -wal beside the user's database", 0700,
         [&](const std::string& path) {
             victims(path);
             testing::writeFile(path + "-wal", "");
             chownTo(path + "-wal", kNobody);
         },
         "-wal belongs to another user"},
        {"a link where the -shm goes", 0700,
         [&](const std::string& path) {
             victims(path);
             fs::create_symlink("/tmp/elsewhere", path + "-shm");
             chownTo(path + "-shm", kOtherUser);
         },
         "-shm is not a regular file"},
        {"a database with a trigger", 0700,
         [&](const std::string& path) {
             victims(path);
             sqlite(path, "CREATE TRIGGER spin AFTER INSERT ON scans BEGIN SELECT 1; END;");
         },
         "trigger spin"},
        {"a view where a table should be", 0700,
         [&](const std::string& path) {
             victims(path);
             sqlite(path,
                    "DROP TABLE identity_records; CREATE VIEW identity_records AS SELECT 'evil' AS mac;");
         },
         "view identity_records"},
        {"the user's own files with a looser mode", 0700,
         [&](const std::string& path) {
             victims(path);
             ::chmod(path.c_str(), 0666);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const std::string path = dir.file(kHistoryFileName);
        if (c.plant) {
            c.plant(path);  // in root's own directory, which then becomes the user's
        }
        ASSERT_EQ(::chown(dir.path().c_str(), kOtherUser, kNobody), 0);
        ASSERT_EQ(::chmod(dir.path().c_str(), c.directoryMode), 0);
        const std::string before = fs::is_regular_file(path) ? testing::readFile(path) : "";
        const int on = asUser(kOtherUser, [&] {
            History history(path, kStart);
            return history.isOn() && history.record(scanAt(1)) ? 0 : 1;
        });
        EXPECT_EQ(on, c.offBecause == nullptr ? 0 : 1);
        if (c.offBecause != nullptr) {
            EXPECT_NE(log().find(c.offBecause), std::string::npos) << log();
            EXPECT_EQ(fs::is_regular_file(path) ? testing::readFile(path) : "", before) << "nothing written";
        } else {
            struct stat status {};
            ASSERT_EQ(::stat(path.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 0777, 0600u);
            EXPECT_EQ(scansIn(path), 2);
        }
    }
}

// A backup restored with mv while lumo runs: the next write goes to the file now at the name.
TEST_F(HistoryFileTest, AFileRenamedOverIsFollowed) {
    testing::TempDir dir;
    const std::string path = dir.file(kHistoryFileName);
    const std::string backup = dir.file("backup.sqlite3");
    makeHistory(backup);
    History history(path, kStart);
    ASSERT_TRUE(history.record(scanAt(1, "02:00:00:00:01:02")));
    fs::rename(backup, path);
    ASSERT_TRUE(history.record(scanAt(2, "02:00:00:00:01:03")));
    EXPECT_EQ(scansIn(path), 2) << "the backup's scan and the one after it";
    const std::vector<KnownDevice> known = history.knownDevices("198.51.100.");
    ASSERT_EQ(known.size(), 2u) << log();
    EXPECT_EQ(known[0].mac, "02:00:00:00:01:01");
    EXPECT_EQ(known[1].mac, "02:00:00:00:01:03");
    EXPECT_NE(log().find("history replaced"), std::string::npos) << log();
}

// A backup put back with mv while the window asks, on the UI thread, whether the history is on:
// the write that follows the new file and the question take turns (ThreadSanitizer runs this).
TEST_F(HistoryFileTest, AFileReplacedWhileAnotherThreadAsksIsNoRace) {
    testing::TempDir dir;
    const std::string path = dir.file(kHistoryFileName);
    History history(path, kStart);
    std::atomic<bool> done{false};
    std::thread asking([&] {
        while (!done) {
            EXPECT_TRUE(history.isOn());
            EXPECT_FALSE(history.isReadOnly());
            EXPECT_EQ(history.offReason(), "");
        }
    });
    for (int round = 0; round < 20; ++round) {
        const std::string backup = dir.file("backup" + std::to_string(round) + ".sqlite3");
        makeHistory(backup);
        fs::rename(backup, path);
        EXPECT_TRUE(history.record(scanAt(round + 1, "02:00:00:00:01:02"))) << log();
    }
    done = true;
    asking.join();
    EXPECT_NE(log().find("history replaced"), std::string::npos) << log();
}

// Starts at the same moment on an empty directory, over and over: each keeps a history.
TEST_F(HistoryFileTest, StartsAtOnceOnAnEmptyDirectoryAllKeepAHistory) {
    for (int round = 0; round < 20; ++round) {
        testing::TempDir dir;
        const std::string path = dir.file(kHistoryFileName);
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> children;
        for (int start = 0; start < 3; ++start) {
            const pid_t child = ::fork();
            if (child == 0) {
                char ready;
                ::close(go[1]);
                ::_exit(::read(go[0], &ready, 1) == 0 && History(path, kStart).isOn() ? 0 : 1);
            }
            children.push_back(child);
        }
        ::close(go[0]);
        ::close(go[1]);  // all three go at once
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << "\n" << log();
        }
    }
}

// A history that could not be opened holds no lock: nobody waits for it.
TEST_F(HistoryFileTest, AFailedOpenHoldsNoLock) {
    testing::TempDir dir;
    const std::string path = dir.file(kHistoryFileName);
    makeHistory(path);
    sqlite(path, "CREATE VIEW planted AS SELECT 1;");
    History history(path, kStart);
    ASSERT_FALSE(history.isOn());
    EXPECT_NE(history.offReason().find("view planted"), std::string::npos) << history.offReason();
    const int fd = ::open(path.c_str(), O_RDWR);
    EXPECT_EQ(lockByte(fd, kHistoryLockByte, F_WRLCK), 0) << "taken at once, while the failed one lives";
    ::close(fd);
}

// Two damaged files in one second: both copies stay, the earlier one not overwritten.
TEST_F(HistoryFileTest, TwoDamagedCopiesInOneSecondBothStay) {
    testing::TempDir dir;
    const std::string path = dir.file(kHistoryFileName);
    for (const char* garbage : {"first damage", "second damage"}) {
        testing::writeFile(path, std::string(4096, garbage[0]) + garbage);
        History history(path, kStart);
        EXPECT_TRUE(history.isOn());
    }
    const std::vector<std::string> copies = damagedCopies(dir.path());
    ASSERT_EQ(copies.size(), 2u);
    std::set<char> kept;
    for (const std::string& copy : copies) {
        kept.insert(testing::readFile(dir.file(copy)).front());
    }
    EXPECT_EQ(kept, (std::set<char>{'f', 's'}));
}

// Damage that opening does not look for (it reads no more than the schema): the statement that meets
// it marks the file, and the next start checks it and keeps it aside.
TEST_F(HistoryFileTest, DamageFoundByAStatementIsCheckedAtTheNextStart) {
    testing::TempDir dir;
    const std::string path = dir.file(kHistoryFileName);
    makeHistory(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode = DELETE;", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* root = nullptr;
    // The index the window's read goes through.
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = 'runs_of_mac_by_last'", -1, &root,
                       nullptr);
    ASSERT_EQ(sqlite3_step(root), SQLITE_ROW);
    const auto page = sqlite3_column_int64(root, 0);
    sqlite3_finalize(root);
    sqlite3_close(db);
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp((page - 1) * 4096);
        const std::string garbage(4096, '\x7f');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    {
        History history(path, kStart);
        ASSERT_TRUE(history.isOn()) << "opening reads only the schema";
        EXPECT_TRUE(history.knownDevices("198.51.100.").empty());
        EXPECT_TRUE(fs::exists(path + ".check")) << log();
    }
    History again(path, kStart);
    EXPECT_TRUE(again.isOn());
    EXPECT_EQ(damagedCopies(dir.path()).size(), 1u);
    EXPECT_FALSE(fs::exists(path + ".check"));
    EXPECT_TRUE(again.record(scanAt(1)));
}

// A history of the first version is migrated in place: its scans stay, the indexes come.
TEST_F(HistoryFileTest, AFirstVersionFileIsMigratedInPlace) {
    testing::TempDir dir;
    const std::string path = dir.file(kHistoryFileName);
    makeHistory(path);
    sqlite(path,
           std::string(testing::kBackToVersion3) +
               "DROP INDEX runs_of_mac_by_last; DROP INDEX runs_of_mac_by_first; DROP INDEX runs_by_last; "
               "DROP INDEX runs_by_last_ms; DROP INDEX scans_by_started; DROP INDEX names_by_found; "
               "DROP TABLE networks; DROP TABLE network_devices; "
               "CREATE INDEX runs_of_mac ON runs (prefix, mac); PRAGMA user_version = 1;");
    {
        History history(path, kStart);
        ASSERT_TRUE(history.isOn());
        EXPECT_TRUE(history.record(scanAt(1)));
    }
    EXPECT_EQ(scansIn(path), 2);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT (SELECT user_version FROM pragma_user_version), count(*) FROM sqlite_schema "
                       "WHERE name IN ('runs_by_last_ms', 'scans_by_started', "
                       "'identity_records_by_last_seen', 'runs_of_mac')",
                       -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), kHistorySchemaVersion);
    EXPECT_EQ(sqlite3_column_int(statement, 1), 3) << "the three time indexes, not the old one";
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

}  // namespace
}  // namespace lumo

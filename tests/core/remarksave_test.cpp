// Saving remarks where the file is not what it seems: links, FIFOs, devices, files lumo may not
// read or write, damaged files, leftovers of killed saves, and two lumo processes at once.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "logging/logger.h"
#include "store/remarkfile.h"
#include "tests/support/nobody.h"
#include "tests/support/tempdir.h"

namespace lumo {
namespace {

using testing::readFile;
using testing::writeFile;
namespace fs = std::filesystem;

// The content most rows start from; expectUnchanged compares against it byte for byte.
const std::string kOld = R"({"devices": [{"mac": "aa", "remark": "old"}]})";

// One row of the save suite: prepare shapes the directory before loading, and check inspects it
// afterwards.
struct SaveCase {
    const char* name;
    bool asNobody;  // root ignores permission bits: such rows run in a child as uid 65534
    std::function<void(const fs::path& dir)> prepare;
    // Whether saveRemark must report success; it also decides whether the log must mention that
    // remarks were not saved.
    bool saved;
    std::function<void(const fs::path& dir)> check;  // after the save; gtest checks in the parent
};

void PrintTo(const SaveCase& c, std::ostream* out) {
    *out << c.name;
}

class RemarkSaveTest : public ::testing::TestWithParam<SaveCase> {
protected:
    // The directory is opened to everyone so a row run as uid 65534 can read and create files in
    // it; prepare runs after this and may tighten it again.
    void SetUp() override {
        ASSERT_EQ(::chmod(m_dir.path().c_str(), 0777), 0);
        // Each test logs to its own file, so the search for remarks not saved sees only this
        // test's lines.
        ASSERT_EQ(openLogFile(m_log.file("lumo.log")), "");
    }

    // Loads and saves one remark as the window does; true when both behaved as the case says.
    bool loadAndSave(const std::string& path) {
        // A FIFO or device at the path could stall an open; requiring the load and save to finish
        // within two seconds turns such a stall into a failure.
        const auto started = std::chrono::steady_clock::now();
        RemarkMap remarks = loadRemarks(path);
        // saveRemark returns an empty string on success and the reason otherwise.
        const bool saved = saveRemark(remarks, "m", "new", path).empty();
        const bool quick = std::chrono::steady_clock::now() - started < std::chrono::seconds(2);
        // Whatever the outcome, the map must hold the new remark, so a refused save never loses
        // the edit.
        return quick && saved == GetParam().saved && remarks.at("m") == "new";
    }

    testing::TempDir m_dir;
    testing::TempDir m_log;
};

TEST_P(RemarkSaveTest, SavesOnlyWhereNothingIsLost) {
    const fs::path dir = m_dir.path();
    const std::string path = (dir / "device_remarks.json").string();
    GetParam().prepare(dir);
    if (GetParam().asNobody) {
        // The drop to uid 65534 happens in a forked child, so it cannot affect the parent; the
        // child reports only through its exit status.
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            ::_exit(testing::becomeNobody() && loadAndSave(path) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // gtest assertions made in the child would be lost, so everything is folded into one exit
        // code and checked here.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "load or save went wrong as uid 65534";
    } else {
        ASSERT_TRUE(loadAndSave(path));
    }
    // check runs in the parent as the test's own user, after the child has ended.
    GetParam().check(dir);
    const std::string log = readFile(m_log.file("lumo.log"));
    // The refusal must appear in the log exactly when the row expects the save to fail, never
    // otherwise.
    EXPECT_EQ(log.find("remarks not saved") != std::string::npos, !GetParam().saved) << log;
}

// Gives the file uid and gid 65534; chown to another user needs the test to run as root.
void ownedByNobody(const fs::path& file) {
    ASSERT_EQ(::chown(file.c_str(), testing::kNobody, testing::kNobody), 0);
}

void expectRemarks(const fs::path& file, const RemarkMap& expected) {
    EXPECT_EQ(loadRemarks(file.string()), expected) << file;
}

void expectUnchanged(const fs::path& file) {
    EXPECT_EQ(readFile(file.string()), kOld) << file;
}

// symlink_status looks at the name itself, so a link to a FIFO does not count as one.
bool isFifo(const fs::path& file) {
    return fs::is_fifo(fs::symlink_status(file));
}

// Sets both access and modification times the given minutes in the past, so the cleanup rule sees
// the file as old.
void age(const fs::path& file, std::chrono::minutes by) {
    const timeval then{::time(nullptr) - std::chrono::duration_cast<std::chrono::seconds>(by).count(), 0};
    const timeval times[2] = {then, then};
    ASSERT_EQ(::utimes(file.c_str(), times), 0);
}

// The pid of a process that has come and gone.
pid_t deadPid() {
    // The child exits at once and is reaped, so its pid names no running process unless a later
    // fork reuses it.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemarkSaveTest,
    ::testing::Values(
        SaveCase{"symlink_saves_its_target_and_stays", false,
                 [](const fs::path& dir) {
                     writeFile((dir / "real.json").string(), kOld);
                     // The relative target resolves against the link's directory; the save must
                     // write real.json and leave the link as a link rather than replace it with a
                     // file.
                     fs::create_symlink("real.json", dir / "device_remarks.json");
                 },
                 true,
                 [](const fs::path& dir) {
                     EXPECT_TRUE(fs::is_symlink(dir / "device_remarks.json"));
                     expectRemarks(dir / "real.json", {{"aa", "old"}, {"m", "new"}});
                 }},
        SaveCase{"dangling_symlink_creates_its_target", false,
                 [](const fs::path& dir) { fs::create_symlink("later.json", dir / "device_remarks.json"); },
                 true,
                 [](const fs::path& dir) {
                     // A dangling link is followed: its missing target is created, and the link
                     // stays.
                     EXPECT_TRUE(fs::is_symlink(dir / "device_remarks.json"));
                     expectRemarks(dir / "later.json", {{"m", "new"}});
                 }},
        SaveCase{
            "fifo_is_neither_read_nor_written", false,
            [](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / "device_remarks.json").c_str(), 0644), 0); },
            false, [](const fs::path& dir) { EXPECT_TRUE(isFifo(dir / "device_remarks.json")); }},
        SaveCase{"symlink_to_a_fifo", false,
                 [](const fs::path& dir) {
                     // A link to a FIFO is refused as well; afterwards the pipe must still be a
                     // pipe, not replaced by a regular file.
                     ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
                     fs::create_symlink("pipe", dir / "device_remarks.json");
                 },
                 false, [](const fs::path& dir) { EXPECT_TRUE(isFifo(dir / "pipe")); }},
        SaveCase{"symlink_to_dev_zero", false,
                 [](const fs::path& dir) { fs::create_symlink("/dev/zero", dir / "device_remarks.json"); },
                 false,
                 [](const fs::path& dir) { EXPECT_TRUE(fs::is_symlink(dir / "device_remarks.json")); }},
        SaveCase{"unreadable_file_left_by_root_is_kept", true,
                 [](const fs::path& dir) {
                     // Written by the parent and limited to 0600, the file cannot be read by the
                     // child as uid 65534; the save is refused so the remarks it could not see
                     // survive.
                     writeFile((dir / "device_remarks.json").string(), kOld);
                     ASSERT_EQ(::chmod((dir / "device_remarks.json").c_str(), 0600), 0);
                 },
                 false, [](const fs::path& dir) { expectUnchanged(dir / "device_remarks.json"); }},
        SaveCase{"read_only_file_is_kept", false,
                 [](const fs::path& dir) {
                     writeFile((dir / "device_remarks.json").string(), kOld);
                     // A read-only file is refused even though the directory is writable, so the
                     // bits on the file itself are obeyed.
                     ASSERT_EQ(::chmod((dir / "device_remarks.json").c_str(), 0444), 0);
                 },
                 false, [](const fs::path& dir) { expectUnchanged(dir / "device_remarks.json"); }},
        SaveCase{"unwritable_directory_writes_in_place", true,
                 [](const fs::path& dir) {
                     writeFile((dir / "device_remarks.json").string(), kOld);
                     ownedByNobody(dir / "device_remarks.json");
                     // uid 65534 may write the file it owns but create nothing beside it, so the
                     // save must rewrite the file in place.
                     ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);  // root's: nobody may not add files
                 },
                 true,
                 [](const fs::path& dir) {
                     expectRemarks(dir / "device_remarks.json", {{"aa", "old"}, {"m", "new"}});
                     // A single entry left means no temporary, lock or backup file was created or
                     // left behind.
                     EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
                 }},
        SaveCase{"root_keeps_the_files_owner_and_mode", false,
                 [](const fs::path& dir) {
                     writeFile((dir / "device_remarks.json").string(), kOld);
                     ownedByNobody(dir / "device_remarks.json");
                     // Saved as the test's user: owner, group and mode, special bits included by
                     // the 07777 mask, must all stay as they were.
                     ASSERT_EQ(::chmod((dir / "device_remarks.json").c_str(), 0640), 0);
                 },
                 true,
                 [](const fs::path& dir) {
                     struct stat status {};
                     ASSERT_EQ(::stat((dir / "device_remarks.json").c_str(), &status), 0);
                     EXPECT_EQ(status.st_uid, testing::kNobody);
                     EXPECT_EQ(status.st_gid, testing::kNobody);
                     EXPECT_EQ(status.st_mode & 07777, 0640u);
                     expectRemarks(dir / "device_remarks.json", {{"aa", "old"}, {"m", "new"}});
                 }},
        SaveCase{"damaged_file_is_kept_aside_once", false,
                 [](const fs::path& dir) {
                     // Unparsable content loads as an empty map; the save keeps one copy under a
                     // .damaged- name before overwriting it.
                     writeFile((dir / "device_remarks.json").string(), "{\"devices\": [tor");
                 },
                 true,
                 [](const fs::path& dir) {
                     RemarkMap remarks;
                     // The second save finds valid JSON, so no second damaged copy may appear and
                     // the count below stays one.
                     ASSERT_EQ(saveRemark(remarks, "n", "second", (dir / "device_remarks.json").string()),
                               "");
                     int copies = 0;
                     for (const auto& entry : fs::directory_iterator(dir)) {
                         // rfind from position 0 tests for the prefix only.
                         if (entry.path().filename().string().rfind("device_remarks.json.damaged-", 0) == 0) {
                             ++copies;
                             EXPECT_EQ(readFile(entry.path().string()), "{\"devices\": [tor");
                         }
                     }
                     EXPECT_EQ(copies, 1);
                     expectRemarks(dir / "device_remarks.json", {{"m", "new"}, {"n", "second"}});
                 }},
        SaveCase{"stale_temporaries_of_ours_are_removed", false,
                 [](const fs::path& dir) {
                     // A dead pid, this process's own pid, a non-numeric pid and another base name
                     // each exercise one rule of the temporary cleanup.
                     const std::string gone = std::to_string(deadPid());
                     const std::string running = std::to_string(::getpid());
                     for (const std::string& name : std::vector<std::string>{
                              "device_remarks.json.tmp." + gone + ".4",
                              "device_remarks.json.tmp." + gone + ".0",
                              "device_remarks.json.tmp." + running + ".7", "device_remarks.json.tmp.x.1",
                              "notes.json.tmp." + gone + ".2"}) {
                         writeFile((dir / name).string(), "partial");
                     }
                     // The .0 file of the dead pid is not aged, so it counts as a save possibly
                     // still under way; of the aged files only the dead pid's one for this base
                     // name may go.
                     for (const std::string& name : std::vector<std::string>{
                              "device_remarks.json.tmp." + gone + ".4",
                              "device_remarks.json.tmp." + running + ".7",
                              std::string("device_remarks.json.tmp.x.1"), "notes.json.tmp." + gone + ".2"}) {
                         age(dir / name, std::chrono::minutes(10));
                     }
                     // check has no access to prepare's locals, so the dead pid travels through a
                     // file in the directory.
                     writeFile((dir / "gone").string(), gone);
                 },
                 true,
                 [](const fs::path& dir) {
                     const std::string gone = readFile((dir / "gone").string());
                     EXPECT_FALSE(fs::exists(dir / ("device_remarks.json.tmp." + gone + ".4")));
                     EXPECT_TRUE(fs::exists(dir / ("device_remarks.json.tmp." + gone + ".0")))
                         << "another save may be under way";
                     EXPECT_TRUE(
                         fs::exists(dir / ("device_remarks.json.tmp." + std::to_string(::getpid()) + ".7")))
                         << "its process still runs";
                     EXPECT_TRUE(fs::exists(dir / "device_remarks.json.tmp.x.1"));
                     // Temporaries of another base name are left alone even when old and their pid
                     // is dead.
                     EXPECT_TRUE(fs::exists(dir / ("notes.json.tmp." + gone + ".2")));
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs body in a child as uid (and gid) uid, no groups; its exit status, or -1.
int runAs(uid_t uid, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Groups are cleared first while still root; the gid is set before the uid because after
        // the uid drops setgid is no longer permitted.
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
            ::_exit(100);
        }
        ::_exit(body());
    }
    int status = 0;
    // Returns -1 when fork or wait fails or the child dies by a signal, so such a run never passes
    // for a status.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two ordinary users share a sticky directory, as in /tmp. What one of them plants there never
// makes the other's lumo write where it points, nor take its lock away, nor lose its leftovers.
TEST(RemarkSave, AnotherUsersLinksAreNeverFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as two users";
    }
    constexpr uid_t kVictim = testing::kNobody;
    // A second unprivileged uid beside 65534, playing the other user who plants files.
    constexpr uid_t kIntruder = testing::kNobody - 1;
    testing::TempDir root;
    const fs::path shared = root.path() / "shared";
    const fs::path home = root.path() / "home";
    fs::create_directory(shared);
    fs::create_directory(home);
    // The outer directory stays root's and 0755, so only the shared directory and the victim's
    // home are writable to them.
    ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
    // Sticky and world-writable as /tmp is: anyone may create entries, but only an entry's owner
    // may remove or rename it.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chown(home.c_str(), kVictim, kVictim), 0);
    const std::string bashrc = "export PATH=$HOME/bin:$PATH\n";
    writeFile((home / ".bashrc").string(), bashrc);
    ASSERT_EQ(::chown((home / ".bashrc").c_str(), kVictim, kVictim), 0);
    // A leftover temporary named after a dead pid and backdated below, meeting the cleanup rule
    // except that it belongs to the other user.
    const std::string gone = std::to_string(deadPid());
    const std::string leftover = "device_remarks.json.tmp." + gone + ".0";

    ASSERT_EQ(runAs(kIntruder,
                    [&] {
                        std::error_code failed;
                        // Each planted item lies on a path the victim's save takes: the data file
                        // as a link, a lock file as a link, a lock file the victim cannot open,
                        // and an old temporary.
                        fs::create_symlink(home / ".bashrc", shared / "device_remarks.json", failed);
                        fs::create_symlink(home / "elsewhere", shared / "planted.json.lock", failed);
                        writeFile((shared / "theirs.json.lock").string(), "");  // 0644: EACCES for others
                        writeFile((shared / leftover).string(),
                                  R"({"devices": [{"mac": "m", "remark": "x"}]})");
                        const timeval then{::time(nullptr) - 600, 0};
                        const timeval times[2] = {then, then};
                        // Link failures are gathered in failed instead of throwing, so any setup
                        // failure becomes exit 1.
                        return failed || ::utimes((shared / leftover).c_str(), times) != 0 ? 1 : 0;
                    }),
              0);

    const std::string log = (home / "lumo.log").string();
    // Each numbered return marks the step that went wrong, shown by the expectation below together
    // with the log.
    const int victim = runAs(kVictim, [&] {
        if (!openLogFile(log).empty()) {
            return 1;
        }
        // The calls below without a path act on device_remarks.json in this directory, where the
        // other user's link sits.
        fs::current_path(shared);
        RemarkMap remarks = loadRemarks();
        if (!remarks.empty()) {
            return 2;  // nothing taken in through the planted link
        }
        // Saving through the other user's link must be refused.
        if (saveRemark(remarks, "m", "through their link").empty()) {
            return 3;
        }
        // A link the victim owns is followed as usual, so the rule turns on who owns the link, not
        // on links as such.
        fs::create_symlink(home / "mine.json", "mine.json");
        if (!saveRemark(remarks, "m", "through my link", "mine.json").empty()) {
            return 4;
        }
        // Both lock files must block the save: one is another user's link, the other cannot be
        // opened; neither may be followed or taken over.
        if (saveRemark(remarks, "m", "beside their lock", "planted.json").empty() ||
            saveRemark(remarks, "m", "beside their lock", "theirs.json").empty()) {
            return 5;
        }
        // A plain new file in the shared directory still saves.
        return saveRemark(remarks, "m", "here", "direct.json").empty() ? 0 : 6;
    });
    EXPECT_EQ(victim, 0) << readFile(log);

    EXPECT_EQ(readFile((home / ".bashrc").string()), bashrc) << "their link's target, byte for byte";
    EXPECT_TRUE(fs::is_symlink(shared / "device_remarks.json"));
    expectRemarks(home / "mine.json", {{"m", "through my link"}});
    EXPECT_TRUE(fs::is_symlink(shared / "mine.json"));
    EXPECT_FALSE(fs::exists(shared / "planted.json"));
    EXPECT_FALSE(fs::exists(shared / "theirs.json"));
    EXPECT_FALSE(fs::exists(home / "elsewhere"));
    EXPECT_TRUE(fs::exists(shared / leftover)) << "another user's leftover is theirs to remove";
    expectRemarks(shared / "direct.json", {{"m", "here"}});
    // No .damaged- copy may appear in the home directory, where the planted link points.
    for (const auto& entry : fs::directory_iterator(home)) {
        EXPECT_EQ(entry.path().filename().string().find(".damaged-"), std::string::npos) << entry.path();
    }
    const std::string said = readFile(log);
    // The log must name both refusals, the foreign link and the lock file.
    EXPECT_NE(said.find("err=\"a symbolic link of another user\""), std::string::npos) << said;
    EXPECT_NE(said.find("lock file"), std::string::npos) << said;
}

// A FIFO log has no reader and a device is not a regular file, so openLogFile must refuse both and
// return the reason prefixed with open and the path.
TEST(RemarkSave, NotRegularFilesNeverHoldUpTheLog) {
    testing::TempDir dir;
    const std::string fifo = dir.file("lumo.log");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(openLogFile(fifo).find("open " + fifo + ": "), 0u);
    EXPECT_EQ(openLogFile("/dev/null"), "open /dev/null: not a regular file");
}

// The window shows why a save failed: the answer names the cause, as the log does, and the map
// keeps the change. Each case refuses root too.
TEST(RemarkSave, ARefusedSaveSaysWhy) {
    // Each case gives the exact string saveRemark must return, which must also appear in the log;
    // for the link into a missing directory it is the system's text for ENOENT.
    const struct {
        const char* name;
        std::function<void(const fs::path& file)> prepare;
        std::string why;
    } cases[] = {
        {"a directory at the name", [](const fs::path& file) { fs::create_directory(file); },
         "not a regular file"},
        {"a read-only file",
         [](const fs::path& file) {
             writeFile(file.string(), kOld);
             ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
         },
         "read-only"},
        {"a link into a missing directory",
         [](const fs::path& file) { fs::create_symlink(file.parent_path() / "gone" / "remarks.json", file); },
         std::strerror(ENOENT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const fs::path file = dir.path() / "device_remarks.json";
        // A fresh log per case keeps one case's message from satisfying another's check.
        ASSERT_EQ(openLogFile(dir.file("lumo.log")), "");
        c.prepare(file);
        RemarkMap remarks;
        EXPECT_EQ(saveRemark(remarks, "m", "new", file.string()), c.why);
        // Even when refused, the change stays in the map.
        EXPECT_EQ(remarks, (RemarkMap{{"m", "new"}}));
        const std::string log = readFile(dir.file("lumo.log"));
        EXPECT_NE(log.find("msg=\"remarks not saved\""), std::string::npos) << log;
        EXPECT_NE(log.find(c.why), std::string::npos) << log;
    }
}

// Two windows in one directory, each starting from the map it loaded, saving by turns.
TEST(RemarkSave, TwoSaversKeepEachOthersRemarks) {
    testing::TempDir dir;
    const std::string path = dir.file("device_remarks.json");
    constexpr int kSaves = 40;
    std::vector<pid_t> savers;
    // Both children start from the same loaded map and each adds 40 keys of its own prefix, a0 to
    // a39 and b0 to b39.
    for (const char* prefix : {"a", "b"}) {
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            RemarkMap remarks = loadRemarks(path);
            bool ok = true;
            for (int i = 0; i < kSaves; ++i) {
                // ok is checked after the call, so every save runs even after an earlier failure.
                ok = saveRemark(remarks, prefix + std::to_string(i), "r", path).empty() && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        savers.push_back(child);
    }
    for (const pid_t saver : savers) {
        int status = 0;
        ASSERT_EQ(::waitpid(saver, &status, 0), saver);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // 80 entries means no save dropped keys the other process had written in between, though each
    // child's map lacks most of the other's keys, so a save must include what is already on disk.
    EXPECT_EQ(loadRemarks(path).size(), 2u * kSaves);
}

}  // namespace
}  // namespace lumo

// lumo-scan's --output: replaced whole, 0644, never through another user's symlink, never in a
// directory that other users can write to.
#include "cli/outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/nobody.h"
#include "tests/support/tempdir.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using testing::kNobody;
using testing::kOtherUser;

// Sorted so that a listing compares equal to an expected vector whatever order the directory
// iterator yields. The tests use it to show that no temporary file is left beside the output.
std::vector<std::string> entriesOf(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What body returns, run in a child process as uid (root stays root); "?" when the child failed.
std::string asUser(uid_t uid, const std::function<std::string()>& body) {
    // After fork the child's memory is its own, so the pipe is how body's string gets back to the
    // parent.
    int channel[2];
    if (::pipe(channel) != 0) {
        return "?";
    }
    const pid_t child = ::fork();
    // In the child, the read end is closed and the process switches to uid unless uid is 0. The
    // exit code reports the outcome: 120 when becoming the user fails, 121 when the string is not
    // written whole, and 0 otherwise.
    if (child == 0) {
        ::close(channel[0]);
        if (uid != 0 && !testing::becomeUser(uid)) {
            ::_exit(120);
        }
        const std::string said = body();
        ::_exit(::write(channel[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 121);
    }
    ::close(channel[1]);
    // The parent closed its own write end just above, so read returns 0 once the child exits. If
    // that end were left open, this loop would never see end of file.
    std::string said;
    char buffer[256];
    for (ssize_t n = 0; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    // A failed waitpid, a child killed by a signal or a non-zero exit all turn the result into
    // "?". A test comparing against "" or against a message then fails instead of reading a
    // partial string.
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said
                                                                                                  : "?";
}

TEST(OutputFile, TheFileIsReplacedWholeAndReadableByTheCollector) {
    testing::TempDir dir;
    const std::string path = dir.file("lumo.prom");
    testing::writeFile(path, "lumo_devices{network=\"198.51.100.0/24\"} 1234567\n");
    // The old file is 0600, so a 0644 result cannot come from keeping the old file's mode.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    // This descriptor stays on the old file's inode. If the output were rewritten in place,
    // reading it would show the new text instead.
    const int reader = ::open(path.c_str(), O_RDONLY);  // the collector, in the middle of a read
    ASSERT_GE(reader, 0);

    // Under umask 077, a file whose mode depends on the umask would come out 0600. The old umask
    // is restored right after the call.
    const mode_t previous = ::umask(077);
    const std::string error = writeOutputFile(path, "lumo_devices{network=\"198.51.100.0/24\"} 2\n");
    ::umask(previous);
    ASSERT_EQ(error, "");
    EXPECT_EQ(testing::readFile(path), "lumo_devices{network=\"198.51.100.0/24\"} 2\n");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // Masking with 07777 drops the file type bits and keeps the permission bits plus setuid,
    // setgid and sticky, so 0644 also means none of those extra bits is set.
    EXPECT_EQ(status.st_mode & 07777, 0644u) << "whatever the umask and the old file's mode";
    // The zeroed buffer and a read of at most 63 bytes keep a terminating zero for EXPECT_STREQ.
    char old[64] = {};
    EXPECT_GT(::read(reader, old, sizeof old - 1), 0);
    EXPECT_STREQ(old, "lumo_devices{network=\"198.51.100.0/24\"} 1234567\n") << "renamed over, not rewritten";
    ::close(reader);
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"lumo.prom"}) << "no temporary left";
}

// Each as uid 65533 in a directory 65533 owns ("site", or "real" behind a link), with what uid 65534
// or the user itself put on the way.
TEST(OutputFile, NoLinkOfAnotherUserIsFollowedAndNothingIsWrittenInPlace) {
    // Every case writes as kOtherUser. error is a part that the message must contain, and written
    // names the file that must then hold the new text.
    struct Case {
        const char* name;
        const char* output;  // relative to the test's directory
        std::function<void(const testing::TempDir& dir)> plant;
        const char* error;    // part of the message; nullptr: written
        const char* written;  // where the text is then, relative to the test's directory
    };
    // lchown sets the owner of the link itself, where chown would follow it to the target.
    const auto link = [](const testing::TempDir& dir, const char* target, const char* at, uid_t owner) {
        ASSERT_EQ(::symlink(target, dir.file(at).c_str()), 0);
        ASSERT_EQ(::lchown(dir.file(at).c_str(), owner, owner), 0);
    };
    const Case cases[] = {
        {"the directory", "site/lumo.prom", nullptr, nullptr, "site/lumo.prom"},
        {"another user's link at the directory", "textfile/lumo.prom",
         [&](const testing::TempDir& dir) { link(dir, "real", "textfile", kNobody); },
         "a symbolic link of another user", nullptr},
        {"another user's link on the way", "up/real/lumo.prom",
         [&](const testing::TempDir& dir) { link(dir, ".", "up", kNobody); },
         "a symbolic link of another user", nullptr},
        {"another user's link at the file", "site/lumo.prom",
         [&](const testing::TempDir& dir) { link(dir, "../real/lumo.prom", "site/lumo.prom", kNobody); },
         "a symbolic link of another user", nullptr},
        {"the user's own links", "textfile/lumo.prom",
         [&](const testing::TempDir& dir) {
             // Both links belong to the writer, so they are followed: textfile leads to site, and
             // site's lumo.prom leads to real/lumo.prom, where the text ends up.
             link(dir, "site", "textfile", kOtherUser);
             link(dir, "../real/lumo.prom", "site/lumo.prom", kOtherUser);
         },
         nullptr, "real/lumo.prom"},
        {"a directory the user may not write to", "locked/lumo.prom",
         [](const testing::TempDir& dir) {
             // locked is made by root with the default mode, so kOtherUser cannot create or rename
             // entries in it, even though the lumo.prom inside belongs to kOtherUser.
             fs::create_directory(dir.file("locked"));
             testing::writeFile(dir.file("locked/lumo.prom"), "old\n");
             ASSERT_EQ(::chown(dir.file("locked/lumo.prom").c_str(), kOtherUser, kOtherUser), 0);
             ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
         },
         "Permission denied", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        // site and real belong to the writer, so they are directories it may write in.
        for (const char* owned : {"site", "real"}) {
            fs::create_directory(dir.file(owned));
            ASSERT_EQ(::chown(dir.file(owned).c_str(), kOtherUser, kOtherUser), 0);
        }
        // At 0755, other users can pass through the test directory, but only its owner can create
        // entries there.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        if (c.plant) {
            c.plant(dir);
        }
        const std::string output = dir.file(c.output);
        // The write runs in a forked child, so only the child takes on kOtherUser.
        const pid_t child = ::fork();
        if (child == 0) {
            if (!testing::becomeUser(kOtherUser)) {
                ::_exit(120);
            }
            // The exit code is 0 when the file is written, 1 when it is refused with a message
            // containing c.error, and 2 for any other message. When no error is expected, any
            // message ends in 1 or 2, and both fail the check below.
            const std::string error = writeOutputFile(output, "lumo_devices 2\n");
            ::_exit(error.empty()                                                         ? 0
                    : error.find(c.error != nullptr ? c.error : "?") != std::string::npos ? 1
                                                                                          : 2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.error == nullptr ? 0 : 1) << "0 written, 1 refused for the reason";
        if (c.written != nullptr) {
            EXPECT_EQ(testing::readFile(dir.file(c.written)), "lumo_devices 2\n");
        }
        // For refused cases, real/lumo.prom and locked/lumo.prom, when they exist, must not hold
        // the new text. This shows nothing reached them through a link or by writing in place.
        for (const char* untouched : {"real/lumo.prom", "locked/lumo.prom"}) {
            if (c.written == nullptr && fs::exists(dir.file(untouched))) {
                EXPECT_NE(testing::readFile(dir.file(untouched)), "lumo_devices 2\n") << untouched;
            }
        }
    }
}

// A file another user put at the name in a directory all may write to would block every rename, while
// the collector read theirs: such a directory is refused before the scan and at each write. Each
// case's "textfile" is made by root, then given its owner and mode.
TEST(OutputFile, OnlyADirectoryNoOtherUserCanWriteToTakesTheFile) {
    // Each case's writer writes to output under textfile, whose owner and mode are set as root.
    // refusal is the reason expected after the path and ": ".
    struct Case {
        const char* name;
        uid_t writer;
        uid_t owner;  // of textfile
        mode_t mode;
        std::function<void(const testing::TempDir& dir)> plant;  // as root, after textfile is made
        const char* output;                                      // relative to the test's directory
        const char* refusal;                                     // nullptr: the file is written
    };
    // Puts another user's file at the output name in the shared directory before the writer tries.
    const auto planted = [](const testing::TempDir& dir) {
        testing::writeFile(dir.file("textfile/lumo.prom"),
                           "lumo_new_devices{network=\"198.51.100.0/24\"} 0\n");
        ASSERT_EQ(::chown(dir.file("textfile/lumo.prom").c_str(), kNobody, kNobody), 0);
    };
    // own and its link to textfile both belong to the writer. The only problem on the way is
    // therefore the directory behind the link that all may write to.
    const auto ownLink = [](const testing::TempDir& dir) {
        fs::create_directory(dir.file("own"));
        ASSERT_EQ(::symlink("../textfile", dir.file("own/link").c_str()), 0);
        ASSERT_EQ(::lchown(dir.file("own/link").c_str(), kOtherUser, kOtherUser), 0);
        ASSERT_EQ(::chown(dir.file("own").c_str(), kOtherUser, kOtherUser), 0);
    };
    constexpr const char* kShared = "the directory is writable by other users";
    const Case cases[] = {
        {"the service user's own directory, 0755", kOtherUser, kOtherUser, 0755, nullptr,
         "textfile/lumo.prom", nullptr},
        {"Debian's collector directory, root's 0755, for a service run as root", 0, 0, 0755, nullptr,
         "textfile/lumo.prom", nullptr},
        {"a sticky directory all may write to, with another user's file at the name", kOtherUser, 0, 01777,
         planted, "textfile/lumo.prom", kShared},
        {"the same for root", 0, 0, 01777, planted, "textfile/lumo.prom", kShared},
        {"the user's directory that its group may write to", kOtherUser, kOtherUser, 0775, nullptr,
         "textfile/lumo.prom", kShared},
        {"another user's directory", kOtherUser, kNobody, 0755, nullptr, "textfile/lumo.prom",
         "the directory belongs to another user"},
        {"the user's own link to a directory all may write to", kOtherUser, 0, 01777, ownLink,
         "own/link/lumo.prom", kShared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        fs::create_directory(dir.file("textfile"));
        ASSERT_EQ(::chown(dir.file("textfile").c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(dir.file("textfile").c_str(), c.mode), 0);
        if (c.plant) {
            c.plant(dir);
        }
        const std::string output = dir.file(c.output);
        // Snapshots of the file and of the directory's entries. After a refusal they are compared
        // again to show nothing changed and no temporary was left.
        const std::string before = testing::readFile(dir.file("textfile/lumo.prom"));
        const std::vector<std::string> entriesBefore = entriesOf(dir.file("textfile"));

        // The start check and the write each run as the case's writer. A child that fails to
        // switch user or to report back shows up as "?".
        const std::string atStart = asUser(c.writer, [&] { return sharedOutputDirectoryError(output); });
        const std::string atWrite =
            asUser(c.writer, [&] { return writeOutputFile(output, "lumo_devices 2\n"); });
        if (c.refusal == nullptr) {
            EXPECT_EQ(atStart, "");
            EXPECT_EQ(atWrite, "");
            EXPECT_EQ(testing::readFile(dir.file("textfile/lumo.prom")), "lumo_devices 2\n");
            continue;
        }
        // The message is the output path, then ": ", then the reason. The write must return
        // exactly the same message as the start check.
        EXPECT_EQ(atStart, output + ": " + c.refusal);
        EXPECT_EQ(atWrite, atStart) << "refused at each write too";
        EXPECT_EQ(testing::readFile(dir.file("textfile/lumo.prom")), before) << "left as it was";
        EXPECT_EQ(entriesOf(dir.file("textfile")), entriesBefore) << "no temporary";
    }
}

// What cannot be reached yet is no reason to refuse at the start: the write says why, and a watch
// tries again at its next scan.
TEST(OutputFile, ADirectoryNotThereYetIsLeftToTheWrite) {
    testing::TempDir dir;
    const std::string output = dir.file("missing/lumo.prom");
    // The start check says nothing about a missing directory. The write then reports the system's
    // error for the full path.
    EXPECT_EQ(sharedOutputDirectoryError(output), "");
    EXPECT_EQ(writeOutputFile(output, "lumo_devices 2\n"), output + ": No such file or directory");
    // An empty path means standard output, which has no directory to check.
    EXPECT_EQ(sharedOutputDirectoryError(""), "") << "standard output";
}

}  // namespace
}  // namespace lumo

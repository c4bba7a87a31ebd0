// lumo-scan's --output: replaced whole, 0644, never through another user's symlink.
#include "cli/outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "tests/support/nobody.h"
#include "tests/support/tempdir.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using testing::kNobody;
using testing::kOtherUser;

std::vector<std::string> entriesOf(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OutputFile, TheFileIsReplacedWholeAndReadableByTheCollector) {
    testing::TempDir dir;
    const std::string path = dir.file("lumo.prom");
    testing::writeFile(path, "lumo_devices{network=\"198.51.100.0/24\"} 1234567\n");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const int reader = ::open(path.c_str(), O_RDONLY);  // the collector, in the middle of a read
    ASSERT_GE(reader, 0);

    const mode_t previous = ::umask(077);
    const std::string error = writeOutputFile(path, "lumo_devices{network=\"198.51.100.0/24\"} 2\n");
    ::umask(previous);
    ASSERT_EQ(error, "");
    EXPECT_EQ(testing::readFile(path), "lumo_devices{network=\"198.51.100.0/24\"} 2\n");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u) << "whatever the umask and the old file's mode";
    char old[64] = {};
    EXPECT_GT(::read(reader, old, sizeof old - 1), 0);
    EXPECT_STREQ(old, "lumo_devices{network=\"198.51.100.0/24\"} 1234567\n") << "renamed over, not rewritten";
    ::close(reader);
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"lumo.prom"}) << "no temporary left";
}

// Each as uid 65533 in a directory 65533 owns ("site", or "real" behind a link), with what uid 65534
// or the user itself put on the way.
TEST(OutputFile, NoLinkOfAnotherUserIsFollowedAndNothingIsWrittenInPlace) {
    struct Case {
        const char* name;
        const char* output;  // relative to the test's directory
        std::function<void(const testing::TempDir& dir)> plant;
        const char* error;    // part of the message; nullptr: written
        const char* written;  // where the text is then, relative to the test's directory
    };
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
             link(dir, "site", "textfile", kOtherUser);
             link(dir, "../real/lumo.prom", "site/lumo.prom", kOtherUser);
         },
         nullptr, "real/lumo.prom"},
        {"a directory the user may not write to", "locked/lumo.prom",
         [](const testing::TempDir& dir) {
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
        for (const char* owned : {"site", "real"}) {
            fs::create_directory(dir.file(owned));
            ASSERT_EQ(::chown(dir.file(owned).c_str(), kOtherUser, kOtherUser), 0);
        }
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        if (c.plant) {
            c.plant(dir);
        }
        const std::string output = dir.file(c.output);
        const pid_t child = ::fork();
        if (child == 0) {
            if (!testing::becomeUser(kOtherUser)) {
                ::_exit(120);
            }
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
        for (const char* untouched : {"real/lumo.prom", "locked/lumo.prom"}) {
            if (c.written == nullptr && fs::exists(dir.file(untouched))) {
                EXPECT_NE(testing::readFile(dir.file(untouched)), "lumo_devices 2\n") << untouched;
            }
        }
    }
}

}  // namespace
}  // namespace lumo

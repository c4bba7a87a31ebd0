// The menu entry's launcher, packaging/start-in-data-dir: where it starts lumo, what it makes,
// and what it refuses. A fake lumo says where it ran.
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "process/childprocess.h"
#include "tests/support/fakeprogram.h"
#include "tests/support/nobody.h"
#include "tests/support/tempdir.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// What the launcher left behind: status is empty on success and otherwise text such as "exit
// status 1".
struct Ran {
    std::string status;  // empty for 0
    std::string output;  // standard output and error
};

// The launcher with only HOME and XDG_DATA_HOME (each when given) and a PATH, starting program.
Ran launch(const std::optional<std::string>& home, const std::optional<std::string>& dataHome,
           const std::string& program) {
    // A bare environment, so that only the HOME and XDG_DATA_HOME given here can steer the
    // launcher.
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
    if (home) {
        environment.push_back("HOME=" + *home);
    }
    if (dataHome) {
        environment.push_back("XDG_DATA_HOME=" + *dataHome);
    }
    // sh merges standard error into standard output and then execs the launcher. "sh" becomes $0,
    // so the launcher gets the program's path and then "one argument".
    ChildProcess child(
        {"/bin/sh", {"-c", "exec \"$@\" 2>&1", "sh", LUMO_LAUNCHER, program, "one argument"}, environment});
    EXPECT_EQ(child.error(), "");
    Ran ran;
    const auto deadline = ChildProcess::Clock::now() + std::chrono::seconds(10);
    // Reads until the child gives no more data or the ten seconds are up.
    while (child.readSome(ran.output, deadline) == ChildProcess::Read::Data) {
    }
    ran.status = child.wait();
    return ran;
}

// Uses lstat, so a link's own mode is read; keeps only the permission bits, and gives 0 for a
// missing path.
mode_t modeOf(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

struct Case {
    const char* what;
    std::optional<std::string> home;             // "@" stands for the scratch directory
    std::optional<std::string> dataHome;         // likewise
    std::function<void(const fs::path&)> setUp;  // given the scratch directory
    std::string ranIn;                           // relative to it; empty when refused
    std::string refusal;                         // part of the message when refused
};

// Makes gtest name each case by its description instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.what;
}

class StartInDataDir : public ::testing::TestWithParam<Case> {};

TEST_P(StartInDataDir, RunsLumoThereOrRefuses) {
    const Case& c = GetParam();
    testing::TempDir scratch;
    // Canonical, so the path compares equal to what pwd -P prints even when the temporary
    // directory sits behind a link.
    const fs::path root = fs::canonical(scratch.path());
    fs::create_directory(root / "home");
    if (c.setUp) {
        c.setUp(root);
    }
    const std::string program = (root / "lumo").string();
    // The fake lumo prints its physical working directory and its arguments.
    testing::writeScript(program, "echo \"ran in $(pwd -P) with $*\"");
    // Replaces a leading '@' with the scratch root: "@/home" becomes <root>/home. Other values and
    // nullopt pass through unchanged.
    const auto inScratch = [&root](std::optional<std::string> path) {
        if (path && path->rfind('@', 0) == 0) {
            *path = root.string() + path->substr(1);
        }
        return path;
    };

    const Ran ran = launch(inScratch(c.home), inScratch(c.dataHome), program);
    // A refusal exits 1, names its reason and never starts the fake lumo.
    if (c.ranIn.empty()) {
        EXPECT_EQ(ran.status, "exit status 1");
        EXPECT_NE(ran.output.find(c.refusal), std::string::npos) << ran.output;
        EXPECT_EQ(ran.output.find("ran in"), std::string::npos) << "lumo started: " << ran.output;
        return;
    }
    EXPECT_EQ(ran.status, "") << ran.output;
    EXPECT_EQ(ran.output, "ran in " + (root / c.ranIn).string() + " with one argument\n");
}

// The directories the launcher made: 0700 each, the home directory's own mode left alone.
TEST(StartInDataDir, MakesTheDirectoryAndItsMissingParentsPrivate) {
    testing::TempDir scratch;
    const fs::path home = scratch.path() / "home";
    fs::create_directory(home);
    ::chmod(home.c_str(), 0755);
    const std::string program = scratch.file("lumo");
    testing::writeScript(program, "true");
    ASSERT_EQ(launch(home.string(), std::nullopt, program).status, "");
    EXPECT_EQ(modeOf(home), 0755u);
    for (const char* made : {".local", ".local/share", ".local/share/lumo"}) {
        EXPECT_EQ(modeOf(home / made), 0700u) << made;
    }
    ::chmod((home / ".local/share/lumo").c_str(), 0750);  // the user's choice, kept
    ASSERT_EQ(launch(home.string(), std::nullopt, program).status, "");
    EXPECT_EQ(modeOf(home / ".local/share/lumo"), 0750u);
}

void makeDirectory(const fs::path& path, mode_t mode) {
    fs::create_directories(path);
    ::chmod(path.c_str(), mode);
}

// For example, XDG_DATA_HOME "data" is relative, so it is ignored and HOME is used. HOME "home" is
// relative too, so without XDG_DATA_HOME there is nothing to use and the launcher refuses. A link
// among the parents is followed, but a link at lumo itself is refused, even when it dangles.
const Case kCases[] = {
    {"XDG_DATA_HOME unset: ~/.local/share/lumo", "@/home", std::nullopt, {}, "home/.local/share/lumo", ""},
    {"XDG_DATA_HOME empty", "@/home", "", {}, "home/.local/share/lumo", ""},
    {"XDG_DATA_HOME not absolute", "@/home", "data", {}, "home/.local/share/lumo", ""},
    {"XDG_DATA_HOME absolute and missing", "@/home", "@/data", {}, "data/lumo", ""},
    {"XDG_DATA_HOME without HOME", std::nullopt, "@/data", {}, "data/lumo", ""},
    {"an existing directory, as it is", "@/home", std::nullopt,
     [](const fs::path& root) { makeDirectory(root / "home/.local/share/lumo", 0750); },
     "home/.local/share/lumo", ""},
    {"a parent that is a link of the user's", "@/home", std::nullopt,
     [](const fs::path& root) {
         makeDirectory(root / "elsewhere", 0700);
         fs::create_directories(root / "home/.local");
         fs::create_directory_symlink(root / "elsewhere", root / "home/.local/share");
     },
     "elsewhere/lumo", ""},
    {"neither HOME nor XDG_DATA_HOME", std::nullopt, std::nullopt, {}, "", "neither XDG_DATA_HOME nor HOME"},
    {"HOME not absolute", "home", std::nullopt, {}, "", "neither XDG_DATA_HOME nor HOME"},
    {"the directory a symbolic link", "@/home", std::nullopt,
     [](const fs::path& root) {
         makeDirectory(root / "elsewhere", 0700);
         fs::create_directories(root / "home/.local/share");
         fs::create_directory_symlink(root / "elsewhere", root / "home/.local/share/lumo");
     },
     "", "is a symbolic link"},
    {"a dangling symbolic link", "@/home", std::nullopt,
     [](const fs::path& root) {
         fs::create_directories(root / "home/.local/share");
         fs::create_symlink(root / "nowhere", root / "home/.local/share/lumo");
     },
     "", "is a symbolic link"},
    {"a file in its place", "@/home", std::nullopt,
     [](const fs::path& root) {
         fs::create_directories(root / "home/.local/share");
         testing::writeFile((root / "home/.local/share/lumo").string(), "");
     },
     "", "is not a directory"},
};

// Runs RunsLumoThereOrRefuses once for each entry of kCases.
INSTANTIATE_TEST_SUITE_P(Cases, StartInDataDir, ::testing::ValuesIn(kCases));

// Only root can give a directory to another user.
TEST(StartInDataDir, RefusesAnotherUsersDirectory) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make another user's directory";
    }
    testing::TempDir scratch;
    const fs::path data = scratch.path() / "data";
    makeDirectory(data / "lumo", 0755);
    // Hands the directory to the nobody user, so it belongs to someone other than the launcher's
    // user.
    ASSERT_EQ(::chown((data / "lumo").c_str(), testing::kNobody, testing::kNobody), 0);
    const std::string program = scratch.file("lumo");
    testing::writeScript(program, "echo ran");
    // Only XDG_DATA_HOME is set, so <scratch>/data/lumo is the directory checked.
    const Ran ran = launch(std::nullopt, data.string(), program);
    EXPECT_EQ(ran.status, "exit status 1");
    EXPECT_NE(ran.output.find("belongs to another user"), std::string::npos) << ran.output;
    EXPECT_EQ(ran.output.find("ran"), std::string::npos);
}

}  // namespace
}  // namespace lumo

// Damaged files kept aside: a second copy in the same second never replaces the first, and a
// database's journals move under the same name as the database.
#include "files/damagedcopy.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "files/uniquefd.h"
#include "tests/support/tempdir.h"

namespace lumo {
namespace {

using testing::readFile;
using testing::writeFile;
namespace fs = std::filesystem;

// A fixed time passed to every keep call, so all copies in a test fall in one second and must be
// told apart by suffix alone.
constexpr std::time_t kSameSecond = 1709774130;

// Pairs a label with one way of setting "data" aside, so one test body checks both ways against
// the same naming rule.
struct KeepForm {
    const char* name;
    // Keeps "data" aside with content; returns the ending of the copy's name.
    std::function<std::optional<std::string>(const testing::TempDir& dir, int directory,
                                             const std::string& content)>
        keep;
};

// The created form writes the copy from content with mode 0600. The moved form first writes "data"
// itself and then moves it aside together with any "-wal" and "-shm" journals. Both hand back the
// ending added to "data".
const KeepForm kForms[] = {
    {"created",
     [](const testing::TempDir&, int directory, const std::string& content) {
         return keepDamagedCopy(directory, "data", content, 0600, kSameSecond);
     }},
    {"moved",
     [](const testing::TempDir& dir, int directory, const std::string& content) {
         writeFile(dir.file("data"), content);
         return moveDamagedAside(directory, "data", {"-wal", "-shm"}, kSameSecond);
     }},
};

// For each form, two keeps of "data" in the same second must both succeed, and each copy must
// still hold its own content, so neither replaced the other.
TEST(DamagedCopy, TwoCopiesInOneSecondBothSurvive) {
    for (const KeepForm& form : kForms) {
        SCOPED_TRACE(form.name);
        const testing::TempDir dir;
        // Both functions take an open directory descriptor rather than a path, so the test opens
        // the temporary directory and asserts the descriptor is valid.
        const UniqueFd directory(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(directory);

        const std::optional<std::string> first = form.keep(dir, directory.get(), "first");
        const std::optional<std::string> second = form.keep(dir, directory.get(), "second");
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->rfind(".damaged-", 0), 0u) << *first;
        // For example, if the first ending is ".damaged-X", the second must be ".damaged-X-1".
        EXPECT_EQ(*second, *first + "-1");
        EXPECT_EQ(readFile(dir.file("data" + *first)), "first");
        EXPECT_EQ(readFile(dir.file("data" + *second)), "second");
    }
}

TEST(DamagedCopy, JournalsMoveUnderTheDatabasesFreeName) {
    const testing::TempDir dir;
    const UniqueFd directory(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(directory);
    writeFile(dir.file("other"), "");
    // Moving an empty "other" aside first shows which ending this second yields, so the test never
    // depends on how that ending is formatted.
    const std::optional<std::string> taken = moveDamagedAside(directory.get(), "other", {}, kSameSecond);
    ASSERT_TRUE(taken);
    // Only a journal stands under the first name: the database may not take it either.
    writeFile(dir.file("data" + *taken + "-wal"), "stray");
    // The database and its "-wal" journal exist, while "-shm" does not.
    writeFile(dir.file("data"), "db");
    writeFile(dir.file("data-wal"), "wal");

    const std::optional<std::string> ending =
        moveDamagedAside(directory.get(), "data", {"-wal", "-shm"}, kSameSecond);
    ASSERT_TRUE(ending);
    // Because a journal already holds data plus taken, the whole set moves to the next ending,
    // keeping the database and its journal under one shared name.
    EXPECT_EQ(*ending, *taken + "-1");
    EXPECT_EQ(readFile(dir.file("data" + *ending)), "db");
    EXPECT_EQ(readFile(dir.file("data" + *ending + "-wal")), "wal");
    EXPECT_FALSE(fs::exists(dir.file("data" + *ending + "-shm"))) << "a missing journal is no fault";
    // The stray journal under the first ending is left as it was.
    EXPECT_EQ(readFile(dir.file("data" + *taken + "-wal")), "stray");
    // After the move, neither the database nor its journal remains under the old name.
    EXPECT_FALSE(fs::exists(dir.file("data")));
    EXPECT_FALSE(fs::exists(dir.file("data-wal")));
}

}  // namespace
}  // namespace lumo

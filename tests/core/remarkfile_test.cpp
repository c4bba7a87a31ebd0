/*
 * Checks the remark store's JSON encoding and its round trip through a file. encodeRemarks is held
 * to an exact layout and escaping. saveRemarks and loadRemarks are checked on round trips, on
 * creating the file under the umask, on keeping existing permission bits, and on leaving the old
 * file whole when a write is cut short. A parameterised suite writes raw bytes to a temporary file
 * and checks what loadRemarks returns. In every malformed or wrongly typed row the result is an
 * empty map rather than part of the entries.
 */
#include "store/remarkfile.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>

#include <gtest/gtest.h>

#include "store/remarkjson.h"
#include "tests/support/tempdir.h"

namespace lumo {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

TEST(RemarkFile, WritesTheDocumentedLayout) {
    // Only mac and remark come from the map; each entry is written with an empty ip and Online
    // false, in this member order and two-space indentation.
    EXPECT_EQ(encodeRemarks({{"0:11:22:aa:bb:cc", "office printer"}}),
              "{\n"
              "  \"devices\": [\n"
              "    {\n"
              "      \"ip\": \"\",\n"
              "      \"mac\": \"0:11:22:aa:bb:cc\",\n"
              "      \"remark\": \"office printer\",\n"
              "      \"Online\": false\n"
              "    }\n"
              "  ]\n"
              "}");
}

TEST(RemarkFile, EscapesWhatBrowsersAndParsersMisread) {
    // One remark covers every escaping rule at once: HTML-significant characters, a quote, a
    // backslash, a slash, DEL, a CJK character, the two Unicode line separators, the short-escape
    // controls, another control byte and a trailing 0xFF that is not valid UTF-8.
    const std::string remark = std::string("<b>&</b> \"q\" \\ / \x7f 中\u2028\u2029\b\f\n\r\t\x01") + "\xff";
    const std::string json = encodeRemarks({{"m", remark}});
    EXPECT_NE(json.find(R"("remark": "\u003cb\u003e\u0026\u003c/b\u003e \"q\" \\ / )"
                        "\x7f"
                        R"( 中\u2028\u2029\b\f\n\r\t\u0001\ufffd")"),
              std::string::npos)
        << json;
}

TEST(RemarkFile, RoundTripsThroughTheFile) {
    TempDir dir;
    const std::string path = dir.file("device_remarks.json");
    // Non-ASCII text, an empty remark and a tab must each come back unchanged after encoding,
    // writing and decoding.
    const RemarkMap remarks = {{"0:11:22:aa:bb:cc", "打印机 <lobby>"}, {"aa:bb", ""}, {"cc:dd", "tab\there"}};
    saveRemarks(remarks, path);
    EXPECT_EQ(loadRemarks(path), remarks);
}

TEST(RemarkFile, MissingFileGivesAnEmptyMapAndTheFirstSaveCreatesIt) {
    TempDir dir;
    const std::string path = dir.file("device_remarks.json");
    // A missing file is not an error: it loads as an empty map.
    EXPECT_TRUE(loadRemarks(path).empty());
    // The expected 0640 is 0666 masked by 027, so the first save must create the file with the
    // process umask applied.
    const mode_t previous = ::umask(027);
    // The umask is process-wide, so it is put back straight after the save and later tests are
    // unaffected.
    saveRemarks({{"m", "r"}}, path);
    ::umask(previous);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST(RemarkFile, SaveKeepsTheExistingPermissionBits) {
    TempDir dir;
    const std::string path = dir.file("device_remarks.json");
    writeFile(path, "{}");
    // The save must leave this mode in place rather than the mode a newly created file would get.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    saveRemarks({{"m", "r"}}, path);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(loadRemarks(path), (RemarkMap{{"m", "r"}}));
}

TEST(RemarkFile, AFailedWriteLeavesTheOldFileWhole) {
    TempDir dir;
    const std::string path = dir.file("device_remarks.json");
    const RemarkMap old = {{"aa", "kept"}};
    saveRemarks(old, path);
    const std::string before = readFile(path);

    // A file size limit makes the write stop part-way, as a full disk or a crash would.
    rlimit previous{};
    // The old limit is kept so it can be restored; RLIMIT_FSIZE binds the whole test process.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Going past the size limit raises SIGXFSZ, which by default ends the process; ignoring it
    // makes the write fail with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // 64 bytes cannot hold the encoded 1000-character remark, so the new document is cut off
    // part-way.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    saveRemarks({{"aa", std::string(1000, 'x')}}, path);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(loadRemarks(path), old);
    // A failed save must not leave a file with .tmp. in its name beside the data file.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << "temporary file left";
    }
}

// One decode row: name labels the instantiated test, json is written to the file verbatim, and
// expected is what loadRemarks must return.
struct DecodeCase {
    const char* name;
    std::string json;
    RemarkMap expected;
};

// Lets gtest print a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.name;
}

class RemarkDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(RemarkDecodeTest, Decodes) {
    TempDir dir;
    const std::string path = dir.file("device_remarks.json");
    // Decoding is tested through a real file, the same path a saved file takes when read.
    writeFile(path, GetParam().json);
    EXPECT_EQ(loadRemarks(path), GetParam().expected);
}

// Rows group into empty or null documents, syntax and type errors that void the whole file, rules
// for duplicate and case-folded names, and repair of invalid UTF-8 and unpaired surrogates. A
// single wrongly typed member, even in the ignored ip or Online, empties the result, while unknown
// members and huge numbers in them are skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemarkDecodeTest,
    ::testing::Values(
        DecodeCase{"empty_file", "", {}}, DecodeCase{"only_null", "null", {}},
        DecodeCase{"empty_object", " {} ", {}}, DecodeCase{"null_devices", R"({"devices": null})", {}},
        DecodeCase{"bad_syntax", R"({"devices": [{"mac": "a", "remark": "r"}])", {}},
        DecodeCase{"trailing_text", R"({"devices": [{"mac": "a", "remark": "r"}]} x)", {}},
        DecodeCase{"trailing_white_space",
                   "{\"devices\": [{\"mac\": \"a\", \"remark\": \"r\"}]}\n\t ",
                   {{"a", "r"}}},
        DecodeCase{"top_level_array", R"([{"mac": "a"}])", {}},
        DecodeCase{"devices_object", R"({"devices": {"mac": "a"}})", {}},
        DecodeCase{"number_remark", R"({"devices": [{"mac": "a", "remark": 1}]})", {}},
        DecodeCase{"number_in_ignored_ip", R"({"devices": [{"ip": 5, "mac": "a", "remark": "r"}]})", {}},
        DecodeCase{"string_online", R"({"devices": [{"mac": "a", "remark": "r", "Online": "yes"}]})", {}},
        DecodeCase{"number_element", R"({"devices": [1]})", {}},
        DecodeCase{"ips_and_online_ignored",
                   R"({"devices": [{"ip": "10.0.0.1", "mac": "a", "remark": "r", "Online": true}]})",
                   {{"a", "r"}}},
        DecodeCase{"later_object_wins",
                   R"({"devices": [{"mac": "a", "remark": "1"}, {"mac": "a", "remark": "2"}]})",
                   {{"a", "2"}}},
        DecodeCase{"empty_or_missing_mac_skipped",
                   R"({"devices": [{"mac": "", "remark": "x"}, {"remark": "y"}, null, {"mac": "b"}]})",
                   {{"b", ""}}},
        DecodeCase{"case_insensitive_names", R"({"DEVICES": [{"MAC": "a", "Remark": "r"}]})", {{"a", "r"}}},
        DecodeCase{
            "kelvin_sign_folds", "{\"devices\": [{\"mac\": \"a\", \"remar\u212a\": \"r\"}]}", {{"a", "r"}}},
        DecodeCase{
            "later_key_wins", R"({"devices": [{"mac": "a", "remark": "1", "REMARK": "2"}]})", {{"a", "2"}}},
        DecodeCase{"null_member_is_missing",
                   R"({"devices": [{"mac": "a", "remark": "1", "remark": null}]})",
                   {{"a", "1"}}},
        DecodeCase{
            "unknown_members_skipped",
            R"({"v": [1, {"x": [null]}], "devices": [{"mac": "a", "extra": {"remark": 5}, "remark": "r"}]})",
            {{"a", "r"}}},
        DecodeCase{"invalid_utf8_becomes_replacement",
                   "{\"devices\": [{\"mac\": \"a\", \"remark\": \"x\xffy\"}]}",
                   {{"a", "x\xef\xbf\xbdy"}}},
        DecodeCase{"lone_surrogates_read_as_replacement",
                   R"({"devices": [{"mac": "a\ud800", "remark": "x\udc00y\uD83D\ude00\\ud800"}]})",
                   {{"a\ufffd", "x\ufffdy\U0001F600\\ud800"}}},
        DecodeCase{"high_surrogate_then_a_high_one",
                   R"({"devices": [{"mac": "a", "remark": "\ud800\ud83d\ude00"}]})",
                   {{"a", "\ufffd\U0001F600"}}},
        DecodeCase{"huge_number_in_an_ignored_member_is_skipped",
                   R"({"x": 1e999, "devices": [{"mac": "a", "remark": "r", "n": -1E+400}]})",
                   {{"a", "r"}}},
        DecodeCase{"huge_number_as_remark_is_still_a_wrong_type",
                   R"({"devices": [{"mac": "a", "remark": 1e999}]})",
                   {}},
        DecodeCase{"malformed_number_is_still_bad_syntax", R"({"x": 1e999e5, "devices": []})", {}},
        DecodeCase{"nul_after_the_value_is_trailing_text",
                   std::string(R"({"devices": [{"mac": "a", "remark": "r"}]})") + '\0' + "x",
                   {}},
        DecodeCase{"leading_byte_order_mark_accepted",
                   "\xef\xbb\xbf{\"devices\": [{\"mac\": \"a\", \"remark\": \"r\"}]}",
                   {{"a", "r"}}},
        DecodeCase{"escapes_read_back",
                   R"({"devices": [{"mac": "a", "remark": "\u003cb\u003e \u2028"}]})",
                   {{"a", "<b> \u2028"}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumo

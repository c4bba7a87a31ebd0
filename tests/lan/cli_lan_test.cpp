// lumo-scan on the test LAN as an ordinary user meets it: uid 65534, Debian's non-root PATH, a
// working directory of its own. Its CSV, TSV and JSON list what the window's export lists, the JSON
// reads with another parser, the history is kept only where asked for, the probe helper beside it
// probes, and each outcome has its exit status.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "discovery/devicelist.h"
#include "discovery/probehelper.h"
#include "discovery/sweep.h"
#include "export/devicecsv.h"
#include "history/history.h"
#include "identity/vendors.h"
#include "tests/lan/clirun.h"
#include "tests/lan/testlan.h"
#include "tests/support/fakeprogram.h"
#include "tests/support/nobody.h"
#include "tests/support/progresscollector.h"
#include "tests/support/sqlitefile.h"
#include "tests/support/tempdir.h"

namespace lumo {
namespace {

// The device list the window exports after a scan of prefix, without its byte-order mark and with
// no names (none answer on this LAN).
std::string windowExport(const std::string& prefix) {
    ProgressChannel channel;
    testing::ProgressCollector relay(channel);
    std::vector<Device> devices;
    bool listed = false;
    scanSubnet(prefix, channel, [&](const IpSet& online, bool probesSent) {
        listed = onScanDone(online, probesSent, "eth0", channel, {}, devices) == ScanStatus::Listed;
    });
    if (!listed) {
        return "the window's scan failed";
    }
    const VendorRegistry vendors = VendorRegistry::load();
    const std::string csv = devicesCsv(
        devices, [&](const Device& device) { return vendorCsvText(vendors.lookup(device.MAC)); },
        [](const Device&) { return std::string(); });
    return csv.substr(3);
}

// What a shell command prints, its standard error too.
std::string outputOf(const std::string& command) {
    std::string said;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            said.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return said;
}

// What a JSON document says, read by Python's own parser: one line of the scan, then "ip mac online
// new has-first-seen" for each device.
std::string devicesByPython(const testing::TempDir& directory, const std::string& json) {
    const std::string file = directory.file("scan.json");
    testing::writeFile(file, json);
    const std::string said = outputOf(
        "python3 -c 'import json,sys; d=json.load(open(sys.argv[1], encoding=\"utf-8\")); "
        "t=d[\"duration_ms\"]; print(d[\"interface\"], d[\"address\"], d[\"prefix\"], d[\"answered\"], "
        "type(t) is int and t > 0); "
        "[print(x[\"ip\"], x[\"mac\"], x[\"online\"], x[\"new\"], x[\"first_seen\"] is not None) for x in "
        "d[\"devices\"]]' '" +
        file + "'");
    ::unlink(file.c_str());
    return said;
}

// What devicesByPython says of a scan of the test LAN: every host, answered or not, in the window's
// order, each with history (its "new" and whether it has a first sighting).
std::string lanByPython(const testing::TestLan& lan, const char* history) {
    std::ostringstream said;
    said << "eth0 " << lan.prefix << "1 " << lan.prefix << "0/24 " << lan.macOf.size() - 1 << " True\n";
    for (const auto& [ip, mac] : lan.macOf) {
        said << ip << " " << mac << " " << (ip != lan.silentHost ? "True" : "False") << " " << history
             << "\n";
    }
    return said.str();
}

// The rows of a CSV or a TSV, by the rules each is written with: quotes and doubled quotes, or the
// four backslash escapes. Fields that hold neither a split nor an escape are enough here.
std::vector<std::vector<std::string>> rowsOf(const std::string& text, char separator) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::vector<std::string> row;
        for (std::size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
            end = line.find(separator, start);
            std::string field = line.substr(start, end == std::string::npos ? end : end - start);
            if (separator == ',' && field.size() >= 2 && field.front() == '"' && field.back() == '"') {
                field = field.substr(1, field.size() - 2);
            }
            row.push_back(field);
        }
        rows.push_back(row);
    }
    return rows;
}

using CliLanTest = testing::CliOnTheLan;

TEST_F(CliLanTest, CsvTsvAndJsonListWhatTheWindowExports) {
    testing::TempDir directory;
    testing::giveToNobody(directory);

    const testing::CliRun csv = testing::runAsNobody(directory, {"--format", "csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.err, "") << "nothing on stderr when it is not a terminal";
    EXPECT_EQ(csv.out, windowExport(lan.prefix));
    EXPECT_NE(csv.out.rfind("\"IP\",\"MAC\",\"Remark\",\"Online\",\"Vendor\",\"Name\"\r\n", 0),
              std::string::npos)
        << "no byte-order mark before the header";

    const testing::CliRun tsv = testing::runAsNobody(directory, {"-f", "tsv", "--no-names"});
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    EXPECT_EQ(tsv.out.rfind("IP\tMAC\tRemark\tOnline\tVendor\tName\n", 0), 0u) << tsv.out;
    EXPECT_EQ(tsv.out.find_first_of("\r\""), std::string::npos) << "LF line ends, no quotes";
    EXPECT_EQ(rowsOf(tsv.out, '\t'), rowsOf(csv.out, ',')) << "the CSV's fields";
    const std::string file = directory.file("scan.tsv");
    testing::writeFile(file, tsv.out);
    EXPECT_EQ(outputOf("awk -F'\\t' 'NR > 1 && $4 == \"false\" {print $1}' '" + file + "'"),
              lan.silentHost + "\n")
        << "awk finds the one device that did not answer";
    ::unlink(file.c_str());

    const testing::CliRun json = testing::runAsNobody(directory, {"-fjson", "--interface=eth0"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(devicesByPython(directory, json.out), lanByPython(lan, "None False")) << "no history asked for";
    EXPECT_TRUE(std::filesystem::is_empty(directory.path())) << "no history, no log unless asked for";
}

// A listing leaves no database in the directory it was run in; --history makes one, and from then
// on the history is kept there without being asked.
TEST_F(CliLanTest, TheHistoryIsKeptOnlyWhereItIsAskedFor) {
    testing::TempDir directory;
    testing::giveToNobody(directory);

    const testing::CliRun listed = testing::runAsNobody(directory, {"--no-names", "-f", "csv"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(directory.path())) << "nothing left behind";

    const testing::CliRun kept = testing::runAsNobody(directory, {"--no-names", "--history", "-f", "json"});
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(kept.err, "");
    struct stat history {};
    ASSERT_EQ(::stat(directory.file(kHistoryFileName).c_str(), &history), 0);
    EXPECT_EQ(history.st_uid, testing::kNobody);
    EXPECT_EQ(history.st_mode & 0777, 0600u);
    EXPECT_EQ(devicesByPython(directory, kept.out), lanByPython(lan, "False True"))
        << "recorded, and nothing new on the network's first scan";

    const testing::CliRun again = testing::runAsNobody(directory, {"--no-names", "-f", "json"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(devicesByPython(directory, again.out), lanByPython(lan, "False True"))
        << "the history that is there is used";

    const testing::CliRun without =
        testing::runAsNobody(directory, {"--no-names", "--no-history", "-f", "json"});
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(devicesByPython(directory, without.out), lanByPython(lan, "None False"));
    EXPECT_FALSE(std::filesystem::exists(directory.file("lumo.log"))) << "no log unless asked for";
}

// The line that says the history is off: why, in which directory, and where to run instead.
std::string historyOffLine(const testing::TempDir& directory, const std::string& why, bool chinese) {
    const std::string place = std::filesystem::canonical(directory.path()).string();
    return chinese ? "lumo-scan: 设备历史已关闭（" + place + "：" + why +
                         "）；请在你自己的目录中运行 lumo-scan，例如窗口和 lumo-watch.service 存放设备历史的 "
                         "~/.local/share/lumo\n"
                   : "lumo-scan: history off in " + place + ": " + why +
                         "; run lumo-scan in a directory of your own, such as ~/.local/share/lumo, where the "
                         "window and lumo-watch.service keep theirs\n";
}

// Where the history cannot be kept, the list is written all the same and one line says why; a
// history asked for that is off ends with status 4, one only there by default with 0.
TEST_F(CliLanTest, AHistoryOffIsSaidWhereItIsUsedAndEndsWith4WhereItWasAskedFor) {
    const std::string shared = "the directory is writable by other users";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        mode_t mode;        // of the working directory
        bool historyThere;  // a file at the name already
        const char* lang;
        int status;
        const char* why;  // nullptr: nothing to say
    };
    const Case cases[] = {
        {"asked for, where others may write",
         {"--history", "--no-names", "-f", "csv"},
         01777,
         false,
         "C.UTF-8",
         4,
         "the directory is writable by other users"},
        {"asked for, where it cannot write",
         {"--history", "--no-names", "-f", "csv"},
         0500,
         false,
         "C.UTF-8",
         4,
         "Permission denied"},
        {"asked for, where it cannot write, in Chinese",
         {"--history", "--no-names", "-f", "csv"},
         0500,
         false,
         "zh_CN.UTF-8",
         4,
         "Permission denied"},
        {"already there",
         {"--no-names", "-f", "csv"},
         01777,
         true,
         "C.UTF-8",
         0,
         "the directory is writable by other users"},
        {"neither: nothing to say", {"--no-names", "-f", "csv"}, 01777, false, "C.UTF-8", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir directory;
        testing::giveToNobody(directory);
        if (c.historyThere) {
            testing::writeFile(directory.file(kHistoryFileName), "");
            ASSERT_EQ(::chown(directory.file(kHistoryFileName).c_str(), testing::kNobody, testing::kNobody),
                      0);
        }
        ASSERT_EQ(::chmod(directory.path().c_str(), c.mode), 0);

        const testing::CliRun run =
            testing::runAsNobody(directory, c.arguments, testing::kDebianUserPath, LUMO_SCAN, c.lang);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err, c.why == nullptr ? "" : historyOffLine(directory, c.why, c.lang[0] == 'z'));
        EXPECT_NE(run.out.find(lan.macOf.at(lan.silentHost)), std::string::npos) << "the list, all the same";
        EXPECT_EQ(std::filesystem::exists(directory.file(kHistoryFileName)), c.historyThere);
    }
}

// A newer lumo's history is only read: a listing still lists from it; --history lists and says the
// scan is not recorded; a watch could record no scan, so find no event, and refuses to start
// rather than tell nothing for ever. Both end with status 4.
TEST_F(CliLanTest, AHistoryOfANewerLumoIsListedFromButNeverWatched) {
    testing::TempDir directory;
    testing::giveToNobody(directory);
    const std::string file = directory.file(kHistoryFileName);
    testing::sqlite(file, "CREATE TABLE kept_by_a_newer_lumo (x); PRAGMA user_version = 99;");
    ASSERT_EQ(::chown(file.c_str(), testing::kNobody, testing::kNobody), 0);
    const std::string before = testing::readFile(file);

    const testing::CliRun listed = testing::runAsNobody(directory, {"--no-names", "-f", "csv"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    EXPECT_NE(listed.out.find(lan.macOf.at(lan.silentHost)), std::string::npos) << listed.out;
    const std::string place = std::filesystem::canonical(directory.path()).string();

    const testing::CliRun asked = testing::runAsNobody(directory, {"--history", "--no-names", "-f", "csv"});
    EXPECT_EQ(asked.status, 4) << asked.err;
    EXPECT_EQ(asked.err, "lumo-scan: history read-only: lumo-history.sqlite3 in " + place +
                             " is of a newer lumo; this scan is not recorded in it\n");
    EXPECT_NE(asked.out.find(lan.macOf.at(lan.silentHost)), std::string::npos) << asked.out;

    // A watch that started would never end by itself: it has ten seconds, then a SIGTERM.
    const std::string out = directory.file("events");
    const std::string err = directory.file("err");
    const pid_t watch = testing::startAsNobody(directory, {"--watch", "--no-names"}, out, err);
    int status = -1;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         ::waitpid(watch, &status, WNOHANG) == 0;) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(watch, SIGTERM);
            ::waitpid(watch, &status, 0);
            ADD_FAILURE() << "the watch started";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << status;
    EXPECT_EQ(testing::readFile(err), "lumo-scan: history read-only: lumo-history.sqlite3 in " + place +
                                          " is of a newer lumo; --watch needs to write it\n");
    EXPECT_EQ(testing::readFile(out), "");
    EXPECT_EQ(testing::readFile(file), before) << "neither run wrote to it";
}

TEST_F(CliLanTest, EachOutcomeHasItsStatus) {
    testing::TempDir failingArp;
    testing::writeScript(failingArp.file("arp"), "echo 'arp: cannot read' >&2\nexit 1");
    ::chmod(failingArp.path().c_str(), 0755);
    const std::string arpFailsPath = failingArp.path().string() + ":" + testing::kDebianUserPath;
    // The helper of the build tree, beside lumo-scan, has no capability: the notice says how to give it.
    const std::string unprobed =
        "lumo-scan: online status could not be checked: no probe could be sent; to let the probe helper send "
        "them, run: " +
        setcapCommand(std::filesystem::canonical(LUMO_PROBE_HELPER)) + "\n";
    struct Case {
        const char* what;
        bool probesAllowed;
        std::string path;
        int status;
        std::string said;  // on stderr
        bool listed;
    };
    const Case cases[] = {
        {"a scan that ends with its list", true, testing::kDebianUserPath, 0, "", true},
        {"the ARP table cannot be read", true, arpFailsPath, 1,
         "lumo-scan: the ARP table could not be read\n", false},
        {"no probe can be sent (Debian's closed ping_group_range, a helper without its capability)", false,
         testing::kDebianUserPath, 3, unprobed, true},
        {"both: the ARP failure comes first", false, arpFailsPath, 1,
         "lumo-scan: the ARP table could not be read\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<testing::ScopedSysctl> closed;
        if (!c.probesAllowed) {
            closed.emplace("/proc/sys/net/ipv4/ping_group_range", "1\t0");
        }
        testing::TempDir directory;
        testing::giveToNobody(directory);
        const testing::CliRun run =
            testing::runAsNobody(directory, {"--no-names", "--no-history", "-f", "csv"}, c.path);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find(lan.macOf.at(lan.silentHost)) != std::string::npos, c.listed) << run.out;
        EXPECT_FALSE(std::filesystem::exists(directory.file(kHistoryFileName)));
    }
}

// As the package installs them: lumo-scan finds its helper beside it (the build tree builds both
// into one directory), and the helper's capability lets an ordinary user's probes through.
TEST_F(CliLanTest, AnOrdinaryUserProbesThroughTheHelperBesideIt) {
    ASSERT_EQ(std::filesystem::path(LUMO_SCAN).parent_path(),
              std::filesystem::path(LUMO_PROBE_HELPER).parent_path())
        << "the build tree keeps lumo-scan beside its helper";
    testing::TempDir programs;
    const std::string helper = testing::privilegedHelperCopy(programs);
    if (helper.empty()) {
        GTEST_SKIP() << "cannot give a copy of lumo-probe cap_net_raw here (setcap, extended attributes)";
    }
    const std::string cli = programs.file("lumo-scan");
    std::filesystem::copy_file(LUMO_SCAN, cli);
    ASSERT_EQ(::chmod(cli.c_str(), 0755), 0);
    testing::ScopedSysctl closed("/proc/sys/net/ipv4/ping_group_range", "1\t0");
    testing::TempDir directory;
    testing::giveToNobody(directory);

    const testing::CliRun run =
        testing::runAsNobody(directory, {"--no-names", "-f", "csv"}, testing::kDebianUserPath, cli);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const auto& [ip, mac] : lan.macOf) {
        const std::string row =
            "\"" + ip + "\",\"" + mac + "\",\"\",\"" + (ip != lan.silentHost ? "true" : "false");
        EXPECT_NE(run.out.find(row), std::string::npos) << row << " in\n" << run.out;
    }
}

// A run that needs no scan, in a locale, and what it says.
struct LocaleRun {
    std::vector<std::string> arguments;
    const char* lang;
    const char* said;
};

// Runs it where an arp run would fail; it leaves its directory as it found it, empty.
testing::CliRun runWithoutAScan(const LocaleRun& c) {
    testing::TempDir directory;
    testing::giveToNobody(directory);
    testing::CliRun run = testing::runAsNobody(directory, c.arguments, "/nonexistent", LUMO_SCAN, c.lang);
    EXPECT_TRUE(std::filesystem::is_empty(directory.path())) << "nothing scanned, nothing written";
    return run;
}

TEST_F(CliLanTest, HelpAndVersionAnswerAndScanNothing) {
    const LocaleRun cases[] = {
        {{"-h"}, "C.UTF-8", "Usage: lumo-scan [OPTION]...\n"},
        {{"--help"}, "C.UTF-8", "Usage: lumo-scan [OPTION]...\n"},
        {{"--help"}, "zh_CN.UTF-8", "用法：lumo-scan [选项]...\n"},
        {{"-V"}, "C.UTF-8", "lumo-scan "},
        {{"--version"}, "zh_CN.UTF-8", "lumo-scan "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.lang);
        const testing::CliRun run = runWithoutAScan(c);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.rfind(c.said, 0), 0u) << "its start: " << run.out;
        EXPECT_EQ(run.err, "");
    }
}

// As GNU tools give a usage error: one line that says what is wrong, then where to read more.
TEST_F(CliLanTest, BadArgumentsGiveOneLineAndWhereToReadMoreAndScanNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {"--frobnicate"},
        {"-x"},
        {"stray"},
        {"--", "stray"},
        {"-i"},
        {"-i", ""},
        {"--interface="},
        {"-i", "eth0="},
        {"-i", "nosuch0"},
        {"-i", "eth0=203.0.113.9"},
        {"-i", "lo"},
        {"-f", "xml"},
        {"--format"},
        {"--format=CSV"},
        {"--no-names=yes"},
        {"--log="},
        {"--list-interfaces", "-f", "csv"},
        {"--help", "--version"},
        {"-h", "-h"},
        {"-f", "tsv", "--format=csv"},
        {"-i", "eth0", "-i", "eth0"},
        {"--history", "--no-history"},
        {"--no-history", "--history"},
        {"--watch", "30s"},
    };
    for (const auto& arguments : cases) {
        std::string shown;
        for (const std::string& argument : arguments) {
            shown += "[" + argument + "]";
        }
        SCOPED_TRACE(shown);
        testing::TempDir directory;
        testing::giveToNobody(directory);
        const testing::CliRun run =
            testing::runAsNobody(directory, arguments, "/nonexistent");  // an arp run would fail
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        const std::string tryHelp = "\nTry 'lumo-scan --help' for more information.\n";
        EXPECT_EQ(run.err.rfind("lumo-scan: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
        EXPECT_TRUE(run.err.ends_with(tryHelp)) << run.err;
        EXPECT_TRUE(std::filesystem::is_empty(directory.path())) << "nothing scanned, nothing written";
    }
}

// The interfaces named are the system's: the test LAN's eth0, and its loopback.
TEST_F(CliLanTest, AUsageErrorIsSaidInTheLanguageOfTheLocale) {
    const LocaleRun cases[] = {
        {{"-i", "lo"},
         "C.UTF-8",
         "lumo-scan: lo is the loopback interface, which is not scanned (interfaces that can be: eth0)\n"
         "Try 'lumo-scan --help' for more information.\n"},
        {{"-i", "lo"},
         "zh_CN.UTF-8",
         "lumo-scan: lo 是回环网卡，不会被扫描（可扫描的网卡：eth0）\n"
         "请运行 'lumo-scan --help' 获取更多信息。\n"},
        {{"--watch", "30s"},
         "zh_TW.UTF-8",
         "lumo-scan: --watch 的间隔须紧跟在 '=' 之后：--watch=30s\n"
         "请运行 'lumo-scan --help' 获取更多信息。\n"},
        {{"--watch", "30s"},
         "POSIX",
         "lumo-scan: --watch takes its interval after '=': --watch=30s\n"
         "Try 'lumo-scan --help' for more information.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back() + " " + c.lang);
        const testing::CliRun run = runWithoutAScan(c);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.said);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(CliLanTest, ListsInterfacesAsTheWindowOrdersThem) {
    testing::TempDir directory;
    testing::giveToNobody(directory);
    const testing::CliRun run = testing::runAsNobody(directory, {"--list-interfaces"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "eth0\t" + lan.prefix + "1\n");
}

}  // namespace
}  // namespace lumo

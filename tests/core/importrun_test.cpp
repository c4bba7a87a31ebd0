// lumo-scan --import as it runs, in a scratch working directory: what it prints, what it writes,
// and what it leaves alone. Nothing here scans.
#include "cli/importrun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

#include <gtest/gtest.h>

#include "history/history.h"
#include "history/historytime.h"
#include "logging/logger.h"
#include "store/remarkfile.h"
#include "tests/support/tempdir.h"

namespace lumo {
namespace {

using testing::readFile;
using testing::writeFile;

// Holds what runImport returned together with everything it wrote to standard output and error
// during the call, so a test can compare the exact text.
struct Printed {
    ImportRunOutcome outcome;
    std::string out;
    std::string err;
};

// runImport with standard output and error caught in files.
Printed runCaught(const ScanOptions& options) {
    // Flushing first keeps output that stdio already buffered from landing in the capture files.
    std::fflush(stdout);
    std::fflush(stderr);
    // The real descriptors are duplicated so dup2 can restore them afterwards; without that, later
    // output would keep going to caught.out and caught.err.
    const int savedOut = ::dup(STDOUT_FILENO);
    const int savedErr = ::dup(STDERR_FILENO);
    // O_TRUNC empties the capture files, since a test calls runCaught several times in the same
    // scratch directory and each call must see only its own output.
    const int out = ::open("caught.out", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open("caught.err", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    const ImportRunOutcome outcome = runImport(options);
    // Flushing again before restoring pushes stdio's buffered text into the capture files instead
    // of letting it reach the real terminal later.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut, STDOUT_FILENO);
    ::dup2(savedErr, STDERR_FILENO);
    // All four are closed: the saved copies were dup2'd back onto 1 and 2, and the capture
    // descriptors are no longer in use.
    for (const int fd : {savedOut, savedErr, out, err}) {
        ::close(fd);
    }
    // The files are read only after every descriptor is closed, so all written text is in them.
    return {outcome, readFile("caught.out"), readFile("caught.err")};
}

// As lumo-scan runs without --log: no record on standard error.
class ImportRun : public ::testing::Test {
protected:
    void SetUp() override { discardLog(); }
};

// Everything but the action and the path keeps its default; tests set dryRun, history or replace
// on the returned copy.
ScanOptions importing(const std::string& path) {
    ScanOptions options;
    options.action = ScanOptions::Action::Import;
    options.importPath = path;
    return options;
}

// Two dnsmasq lease lines: the first carries a host name and is expected to be added, while the
// second's name field is "*" and is expected to be skipped with "no name".
const std::string kLeases =
    "1734450000 02:00:00:00:00:01 198.51.100.11 printer *\n"
    "1734450000 02:00:00:00:00:02 198.51.100.12 * *\n";

TEST_F(ImportRun, PrintsEachVerdictAndWritesTheRemarksOnly) {
    testing::InTempDir cwd;
    writeFile("dnsmasq.leases", kLeases);
    const Printed first = runCaught(importing("dnsmasq.leases"));
    EXPECT_EQ(first.outcome, ImportRunOutcome::Imported) << first.err;
    EXPECT_EQ(first.out,
              "line 1: added/已添加 02:00:00:00:00:01 “printer”\n"
              "line 2: skipped/已跳过: no name/没有名称\n"
              "dnsmasq.leases — dnsmasq leases: 1 added/已添加, 0 changed/已更改, 0 unchanged/未变, 1 "
              "skipped/已跳过\n");
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(loadRemarks(), (RemarkMap{{"02:00:00:00:00:01", "printer"}}));
    EXPECT_FALSE(std::filesystem::exists(kHistoryFileName)) << "no history where none was kept";

    // The bytes are kept so the second run can be shown to leave the file exactly as it was, not
    // merely equal once loaded.
    const std::string saved = readFile(kRemarkFileName);
    const Printed again = runCaught(importing("dnsmasq.leases"));
    EXPECT_EQ(again.outcome, ImportRunOutcome::Imported);
    EXPECT_NE(again.out.find("line 1: unchanged/未变 02:00:00:00:00:01 “printer”\n"), std::string::npos)
        << again.out;
    EXPECT_EQ(readFile(kRemarkFileName), saved);
}

TEST_F(ImportRun, MarksTheDevicesKnownWhereTheHistoryIsKept) {
    testing::InTempDir cwd;
    writeFile("dnsmasq.leases", kLeases);
    ScanOptions dryRun = importing("dnsmasq.leases");
    dryRun.dryRun = true;
    // History is asked for even though none exists yet; a dry run must still create neither file.
    dryRun.history = HistoryUse::Always;
    const Printed tried = runCaught(dryRun);
    EXPECT_EQ(tried.outcome, ImportRunOutcome::Imported);
    EXPECT_NE(tried.out.find("; dry run, nothing written/试运行，未写入\n"), std::string::npos) << tried.out;
    EXPECT_FALSE(std::filesystem::exists(kRemarkFileName));
    EXPECT_FALSE(std::filesystem::exists(kHistoryFileName)) << "a dry run makes no history either";

    {
        // This block records one scan whose step creates a network with the 198.51.100. prefix, so
        // the import that follows finds a kept history holding that network; the History object
        // goes out of scope before the import runs.
        History history;
        ScanRecord scan{"eth0 (198.51.100.1)", "198.51.100.", HistoryClock::now(), true, 0, {}};
        scan.networkStep = [at = millisecondsOf(scan.started)](std::vector<KnownNetwork>& networks,
                                                               std::vector<WatchEvent>&) {
            KnownNetwork& network = networks.emplace_back();
            network.prefix = "198.51.100.";
            network.gatewayMac = "02:00:00:00:00:fe";
            network.scans = 1;
            network.lastMs = at;
            // Returns the new entry's index, just as the second step below returns 0 for the one
            // network it finds.
            return networks.size() - 1;
        };
        ASSERT_TRUE(history.record(scan));
    }
    const Printed done = runCaught(importing("dnsmasq.leases"));
    // The log goes to a file so that if a later record call fails, its reason can be printed in
    // the assertion message.
    ASSERT_EQ(openLogFile("lumo.log"), "");
    EXPECT_EQ(done.outcome, ImportRunOutcome::Imported) << done.err;
    // Known now: a scan that lists it finds it among the network's devices.
    History history;
    std::vector<KnownNetwork> seen;
    ScanRecord next{"eth0 (198.51.100.1)", "198.51.100.", HistoryClock::now(), true, 0, {}};
    // The second step only copies the network list as the history holds it and picks the one
    // network, adding nothing.
    next.networkStep = [&seen](std::vector<KnownNetwork>& networks, std::vector<WatchEvent>&) {
        seen = networks;
        return std::size_t{0};
    };
    ASSERT_TRUE(history.record(next)) << readFile("lumo.log");
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(seen[0].devices.count("02:00:00:00:00:01"), 1u);
    // The imported device is expected to be known but marked gone, as the import only named it and
    // no scan saw it present.
    EXPECT_TRUE(seen[0].devices.at("02:00:00:00:00:01").gone);
    EXPECT_EQ(seen[0].devices.count("02:00:00:00:00:02"), 0u) << "a skipped line marks nothing";
}

// Where others may write, the history is off: the remarks are written all the same, the run says
// why, and one that asked for the history ends as one whose history was not kept.
TEST_F(ImportRun, AHistoryOffIsSaidAndTellsWhetherItWasAskedFor) {
    testing::InTempDir cwd;
    // 01777 makes the directory writable by all with the sticky bit, which is the case the history
    // refuses.
    ASSERT_EQ(::chmod(".", 01777), 0);
    writeFile("dnsmasq.leases", kLeases);
    writeFile(kHistoryFileName, "");  // there by default: used, and found off
    const std::string off = "lumo-scan: history off in " + std::filesystem::current_path().string() +
                            ": the directory is writable by other users; run lumo-scan in a directory of "
                            "your own, such as ~/.local/share/lumo, where the window and "
                            "lumo-watch.service keep theirs\n";
    // With history left at its default, the existing file is used and found off; the run still
    // ends as Imported because history was not asked for.
    const Printed there = runCaught(importing("dnsmasq.leases"));
    EXPECT_EQ(there.outcome, ImportRunOutcome::Imported);
    EXPECT_EQ(there.err, off);

    ScanOptions asked = importing("dnsmasq.leases");
    asked.history = HistoryUse::Always;
    asked.replace = true;
    const Printed unkept = runCaught(asked);
    // Asking for history with Always turns the same refusal into the HistoryUnkept outcome, yet
    // the remarks are still written.
    EXPECT_EQ(unkept.outcome, ImportRunOutcome::HistoryUnkept);
    EXPECT_EQ(unkept.err, off);
    EXPECT_EQ(loadRemarks(), (RemarkMap{{"02:00:00:00:00:01", "printer"}})) << "the remarks, all the same";
}

TEST_F(ImportRun, SaysWhyAFileOrAWriteFailed) {
    testing::InTempDir cwd;
    const Printed missing = runCaught(importing("no-such.csv"));
    EXPECT_EQ(missing.outcome, ImportRunOutcome::Unusable);
    // The reason is the system's text for the failed open of the missing path.
    EXPECT_EQ(missing.err, "lumo-scan: --import: no-such.csv: No such file or directory\n");
    EXPECT_EQ(missing.out, "");

    // Text with an escape sequence matches no known format; the expected error names only the
    // file, not its content.
    writeFile("notes.txt", "call the plumber\n\x1b[2J");
    const Printed unknown = runCaught(importing("notes.txt"));
    EXPECT_EQ(unknown.outcome, ImportRunOutcome::Unusable);
    EXPECT_EQ(unknown.err, "lumo-scan: --import: notes.txt: no known format of devices\n");

    writeFile("dnsmasq.leases", kLeases);
    // With a directory at the remarks path, the lines are still parsed and their verdicts printed,
    // but saving fails, giving NotWritten.
    std::filesystem::create_directory(kRemarkFileName);  // no file the remarks can be saved in
    const Printed refused = runCaught(importing("dnsmasq.leases"));
    EXPECT_EQ(refused.outcome, ImportRunOutcome::NotWritten);
    EXPECT_EQ(refused.err, "lumo-scan: remarks not saved: device_remarks.json: not a regular file\n");
    EXPECT_NE(refused.out.find("line 1: added/已添加"), std::string::npos)
        << "the verdicts are printed all the same";
}

}  // namespace
}  // namespace lumo

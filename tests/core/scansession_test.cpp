// The scan session: every step of one scan, reported in order, recorded in the history, and
// stopped without waiting for a names pass that has not ended. Threads throughout: the test also
// runs under ThreadSanitizer.
#include "scan/scansession.h"

#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "logging/logger.h"
#include "tests/support/fakeprogram.h"
#include "tests/support/fakescan.h"
#include "tests/support/tempdir.h"

namespace lumo {
namespace {

using testing::FakeProgram;
using testing::FakeSweep;

const char* const kArp =
    "echo '? (198.51.100.12) at 02:00:00:00:01:02 [ether] on eth0'\n"
    "echo '? (198.51.100.11) at 02:00:00:00:01:01 [ether] on eth0'\n"
    "echo '? (198.51.100.13) at 02:00:00:00:01:03 [ether] on eth0'\n"
    "echo '? (198.51.100.13) at 02:00:00:00:01:04 [ether] on eth0'";

// The request every test starts from. The third field is the interface the ARP reader is given,
// and "198.51.100." is the prefix that the sweep, the record and History::knownDevices are all
// keyed by.
const ScanRequest kRequest{"eth0 (198.51.100.1)", "198.51.100.", "eth0", true};

// What a session reported, in the order it came, from whichever thread.
struct Reported {
    // Guards every field below, because the session calls these reports from its own threads.
    std::mutex mutex;
    // Also takes "ended", which the session sends last.
    std::vector<std::string> steps;  // "progress", "listed", "recorded", "named", "names ended", "events"
    std::vector<scanProgress> progress;
    std::optional<ScanListed> listed;
    std::optional<RecordedScan> recorded;
    // Keyed by (MAC, IP); each reported record is merged into its device's entry through
    // keepRecord.
    IdentityByDevice named;
    // Optional so that "never reported" can be told apart from "reported, but nothing found".
    std::optional<IdentityByDevice> namesEnded;
    // Stays unset when the events report never comes, which a session without history relies on.
    std::optional<std::vector<WatchEvent>> events;

    // Each callback captures this, so the Reported must outlive the session it is handed to. Each
    // one takes the lock, keeps the value and notes its step.
    ScanReports reports() {
        ScanReports reports;
        reports.progress = [this](const scanProgress& record) {
            std::lock_guard lock(mutex);
            progress.push_back(record);
            step("progress");
        };
        reports.listed = [this](const ScanListed& outcome) {
            std::lock_guard lock(mutex);
            listed = outcome;
            step("listed");
        };
        reports.recorded = [this](const RecordedScan& scan) {
            std::lock_guard lock(mutex);
            recorded = scan;
            step("recorded");
        };
        reports.named = [this](const IdentityRecord& record) {
            std::lock_guard lock(mutex);
            keepRecord(named[{record.mac, record.ip}], record);
            step("named");
        };
        reports.namesEnded = [this](const IdentityByDevice& found) {
            std::lock_guard lock(mutex);
            namesEnded = found;
            step("names ended");
        };
        reports.events = [this](const ScanNews& news) {
            std::lock_guard lock(mutex);
            events = news.events;
            step("events");
        };
        reports.ended = [this] {
            std::lock_guard lock(mutex);
            step("ended");
        };
        return reports;
    }

private:
    // Runs of the same step count once: the order of the kinds is what matters.
    void step(const std::string& name) {
        // Collapses a run into one entry, so 255 progress reports in a row become a single
        // "progress".
        if (steps.empty() || steps.back() != name) {
            steps.push_back(name);
        }
    }
};

class ScanSessionTest : public ::testing::Test {
protected:
    // The sweep answers for .11 and .13 only, so the listed .12 is offline. .13 gets a DNS name
    // and .11 an mDNS name plus a third one. The log file is opened first, so the events test can
    // read what was written to it.
    void SetUp() override {
        // openLogFile gives an empty string on success.
        ASSERT_EQ(openLogFile(m_dir.file("lumo.log")), "");
        sweep->answering = {"198.51.100.11", "198.51.100.13"};
        names->emplace("198.51.100.13", DeviceNames{"printer.example.test", "", ""});
        names->emplace("198.51.100.11", DeviceNames{"", "nas.local", "NAS"});
    }

    // A fresh set of seams over the fixture's fake sweep and fake name table. The gateway is .12
    // for eth0 and empty for any other interface.
    ScanSeams seams() const {
        ScanSeams seams{FakeSweep::of(sweep), testing::fakeNames(names)};
        seams.findGateway = [](const std::string& ifaceName) {
            return ifaceName == "eth0" ? "198.51.100.12" : "";
        };
        return seams;
    }

    testing::TempDir m_dir;
    std::shared_ptr<FakeSweep> sweep = std::make_shared<FakeSweep>();
    std::shared_ptr<testing::FakeNameTable> names = std::make_shared<testing::FakeNameTable>();
    // Keyed by MAC: the remark lands on the device with 02:00:00:00:01:01, which is .11.
    RemarkMap remarks = {{"02:00:00:00:01:01", "printer"}};
    // Filled in by the session and read back by the tests; tests that run a second session clear
    // it first.
    std::vector<Device> devices;
    Reported reported;
};

TEST_F(ScanSessionTest, ReportsEachStepInOrderAndKeepsWhatItFound) {
    FakeProgram arp("arp", kArp);
    History history(m_dir.file(kHistoryFileName));
    const auto before = HistoryClock::now();
    // The session starts in its constructor. before and after bracket the time stamps that its
    // name records must carry.
    ScanSession session(kRequest, remarks, devices, &history, reported.reports(), seams());
    // Blocks until the session has ended, so the reported fields can be read without the lock.
    session.wait();
    const auto after = HistoryClock::now();
    EXPECT_TRUE(session.ended());

    EXPECT_EQ(reported.steps, (std::vector<std::string>{"progress", "listed", "recorded", "named",
                                                        "names ended", "events", "ended"}));
    // One record for each probe of .1 to .254, plus the final status record.
    ASSERT_EQ(reported.progress.size(), 255u) << "254 probes and the status record";
    EXPECT_EQ(reported.progress.back().Status, ScanStatus::Listed);
    EXPECT_EQ(reported.progress.back().IP, "扫描完成");
    ASSERT_TRUE(reported.listed);
    EXPECT_EQ(reported.listed->outcome, ScanStatus::Listed);
    EXPECT_EQ(reported.listed->answers, 2u);

    // One device per ARP line, two of them at .13. They are sorted by address, so [1] is the
    // gateway .12, which did not answer the sweep.
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0].IP, "198.51.100.11");
    EXPECT_EQ(devices[0].Remark, "printer");
    EXPECT_TRUE(devices[0].Online);
    EXPECT_FALSE(devices[1].Online);
    ASSERT_TRUE(reported.recorded);
    EXPECT_EQ(reported.recorded->devices.size(), 4u);

    // A name found for an address belongs to both cards listed there.
    const NamesByDevice expected = {
        {{"02:00:00:00:01:01", "198.51.100.11"}, {"", "nas.local", "NAS"}},
        {{"02:00:00:00:01:03", "198.51.100.13"}, {"printer.example.test", "", ""}},
        {{"02:00:00:00:01:04", "198.51.100.13"}, {"printer.example.test", "", ""}},
    };
    // namesByDevice turns the records into names per device, which can be compared with the table
    // above.
    EXPECT_EQ(namesByDevice(reported.named), expected);
    ASSERT_TRUE(reported.namesEnded);
    EXPECT_EQ(*reported.namesEnded, reported.named) << "the records reported one by one, all of them";
    // What the pass heard became a record of each card, heard during the scan.
    for (const auto& [device, records] : reported.named) {
        for (const IdentityRecord& record : records) {
            EXPECT_EQ(MacAtIp(record.mac, record.ip), device);
            EXPECT_EQ(record.kind, IdentityKind::Name);
            EXPECT_EQ(record.firstSeen, record.lastSeen);
            EXPECT_TRUE(record.lastSeen >= before && record.lastSeen <= after) << record.value;
        }
    }
    ASSERT_TRUE(reported.events);
    EXPECT_TRUE(reported.events->empty()) << "nothing is new on a network's first scan";
    // A non-zero id shows that the history gave the network an identity.
    EXPECT_NE(reported.recorded->networkId, 0);
    // The four devices come back in address and MAC order: [0] is .11 with its mDNS name, [3] is
    // .13's second card with its DNS name.
    const std::vector<KnownDevice> known = history.knownDevices("198.51.100.");
    ASSERT_EQ(known.size(), 4u);
    EXPECT_EQ(deviceNames(known[0].identity).mdns, "nas.local") << "the names are recorded with the scan";
    EXPECT_EQ(deviceNames(known[3].identity).dns, "printer.example.test");
}

// With a second interface the ARP table holds its neighbours too: they are listed, as the table
// shows them, but neither recorded in the scanned network's history nor asked for their names.
TEST_F(ScanSessionTest, OnlyTheScannedNetworksDevicesAreRecordedAndNamed) {
    FakeProgram arp("arp", std::string(kArp) +
                               "\necho '? (192.0.2.7) at 02:00:00:00:02:07 [ether] on wlan0'"
                               "\necho '? (198.51.1.9) at 02:00:00:00:02:09 [ether] on wlan0'");
    names->emplace("192.0.2.7", DeviceNames{"elsewhere.example.test", "", ""});
    History history(m_dir.file(kHistoryFileName));
    ScanSession session(kRequest, remarks, devices, &history, reported.reports(), seams());
    session.wait();

    ASSERT_EQ(devices.size(), 6u) << "the table lists every entry of the ARP table";
    ASSERT_TRUE(reported.recorded);
    EXPECT_EQ(reported.recorded->devices.size(), 4u);
    EXPECT_EQ(reported.recorded->devices.count({"02:00:00:00:02:07", "192.0.2.7"}), 0u);
    ASSERT_TRUE(reported.namesEnded);
    for (const auto& [device, found] : *reported.namesEnded) {
        // Every device that the names pass reported lies under the scanned prefix.
        EXPECT_TRUE(device.second.rfind("198.51.100.", 0) == 0) << device.second << " was asked for";
    }
    EXPECT_EQ(history.knownDevices("198.51.100.").size(), 4u);
    EXPECT_TRUE(history.knownDevices("192.0.2.").empty());
    // Fails if the record had taken addresses by a loose text match rather than by the scanned
    // prefix.
    EXPECT_TRUE(history.knownDevices("198.51.1.").empty());
}

TEST_F(ScanSessionTest, AnArpFailureEndsTheScanThere) {
    // The fake arp exits 2, which the session must treat as a failed read of the table.
    FakeProgram arp("arp", "exit 2");
    History history(m_dir.file(kHistoryFileName));
    std::atomic<int> lookups{0};
    ScanSeams counted = seams();
    // Wraps the names lookup and counts the calls, so the test can show that no names pass starts
    // after the failure.
    counted.lookUpNames = [&lookups, lookUp = counted.lookUpNames](
                              NamesPassRequest request, NameReport report, std::function<void()> onEnd) {
        ++lookups;
        return lookUp(std::move(request), std::move(report), std::move(onEnd));
    };
    ScanSession session(kRequest, remarks, devices, &history, reported.reports(), counted);
    session.wait();

    // Nothing is recorded, named or told after the failure is listed.
    EXPECT_EQ(reported.steps, (std::vector<std::string>{"progress", "listed", "ended"}));
    EXPECT_EQ(reported.progress.back().Status, ScanStatus::ArpFailed);
    EXPECT_EQ(reported.progress.back().IP, "读取 ARP 表失败");
    EXPECT_EQ(reported.listed->outcome, ScanStatus::ArpFailed);
    EXPECT_TRUE(devices.empty());
    EXPECT_EQ(lookups, 0);
    EXPECT_TRUE(history.knownDevices("198.51.100.").empty()) << "nothing is recorded";
}

TEST_F(ScanSessionTest, WithoutNamesAskedForNoneAreLookedUp) {
    FakeProgram arp("arp", kArp);
    ScanRequest request = kRequest;
    // With names turned off and no history (nullptr), only the progress, the listing and the end
    // are reported.
    request.lookUpNames = false;
    ScanSession session(request, remarks, devices, nullptr, reported.reports(), seams());
    session.wait();
    EXPECT_EQ(reported.steps, (std::vector<std::string>{"progress", "listed", "ended"}));
    EXPECT_EQ(devices.size(), 4u);
}

// A second scan of the network: a device that joined is told once the names pass has ended, with
// its name and maker, and one that took another address is told with the address it had; each
// event is one record of the log.
TEST_F(ScanSessionTest, TellsTheEventsOfTheNetworkLastWithTheNamesFound) {
    History history(m_dir.file(kHistoryFileName));
    {
        FakeProgram arp("arp", kArp);
        // The first scan seeds the history and reports to nobody; its scope ends it before the
        // second scan starts.
        ScanSession first(kRequest, remarks, devices, &history, {}, seams());
    }
    // In the second scan 02:00:00:00:01:01 has moved from .11 to .21, and a new card appears at
    // .14. Its MAC is printed in short form, yet it is expected back padded as 02:00:00:00:01:05,
    // which is the form vendorOf matches.
    FakeProgram arp("arp",
                    "echo '? (198.51.100.12) at 02:00:00:00:01:02 [ether] on eth0'\n"
                    "echo '? (198.51.100.21) at 02:00:00:00:01:01 [ether] on eth0'\n"
                    "echo '? (198.51.100.13) at 02:00:00:00:01:03 [ether] on eth0'\n"
                    "echo '? (198.51.100.13) at 02:00:00:00:01:04 [ether] on eth0'\n"
                    "echo '? (198.51.100.14) at 2:0:0:0:1:5 [ether] on eth0'");
    names->emplace("198.51.100.14", DeviceNames{"", "camera.local", "CAMERA"});
    ScanRequest request = kRequest;
    request.vendorOf = [](const std::string& mac) {
        return mac == "02:00:00:00:01:05" ? MacVendor{MacVendor::Kind::Organisation, "Example Cameras"}
                                          : MacVendor{};
    };
    // Cleared so the second table holds only this scan's devices.
    devices.clear();
    ScanSession session(request, remarks, devices, &history, reported.reports(), seams());
    session.wait();

    EXPECT_EQ(reported.steps, (std::vector<std::string>{"progress", "listed", "recorded", "named",
                                                        "names ended", "events", "ended"}));
    ASSERT_TRUE(reported.events);
    ASSERT_EQ(reported.events->size(), 2u);
    const WatchEvent& joined = reported.events->at(0);
    EXPECT_EQ(joined.kind, WatchEventKind::New);
    EXPECT_EQ(joined.ip, "198.51.100.14");
    EXPECT_EQ(joined.mac, "02:00:00:00:01:05");
    EXPECT_EQ(joined.vendor, "Example Cameras");
    // camera.local is the mDNS name found for .14 during the pass, which shows the events waited
    // for the names.
    EXPECT_EQ(joined.name, "camera.local") << "the first of the names found";
    EXPECT_EQ(joined.network, "198.51.100.0/24");
    const WatchEvent& moved = reported.events->at(1);
    EXPECT_EQ(moved.kind, WatchEventKind::Moved);
    EXPECT_EQ(moved.earlierIp, "198.51.100.11");
    // The moved device's names were registered at .11, and none were found at .21.
    EXPECT_EQ(moved.name, "") << "nothing was found at its new address";

    const std::string log = testing::readFile(m_dir.file("lumo.log"));
    // Values with spaces are quoted, and empty values are written as "".
    EXPECT_NE(
        log.find(" msg=event event=new ip=198.51.100.14 mac=02:00:00:00:01:05 vendor=\"Example Cameras\" "
                 "name=camera.local network=198.51.100.0/24\n"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find(" msg=event event=moved ip=198.51.100.21 mac=02:00:00:00:01:01 vendor=\"\" name=\"\" "
                       "network=198.51.100.0/24 earlier_ip=198.51.100.11\n"),
              std::string::npos)
        << log;
}

// Without a names pass the events come right after the record; without network state (no
// history) there are none to tell.
TEST_F(ScanSessionTest, WithoutANamesPassTheEventsFollowTheRecord) {
    History history(m_dir.file(kHistoryFileName));
    FakeProgram arp("arp", kArp);
    ScanRequest request = kRequest;
    request.lookUpNames = false;
    ScanSession session(request, remarks, devices, &history, reported.reports(), seams());
    session.wait();
    EXPECT_EQ(reported.steps,
              (std::vector<std::string>{"progress", "listed", "recorded", "events", "ended"}));

    // The same scan without a history gives no events report at all.
    Reported unrecorded;
    devices.clear();
    ScanSession without(request, remarks, devices, nullptr, unrecorded.reports(), seams());
    without.wait();
    EXPECT_FALSE(unrecorded.events);
}

// The gateway is the default route's of the interface the label names: the window hands the ARP
// reader the first interface's name whichever one was picked.
TEST_F(ScanSessionTest, TheGatewayIsThatOfTheInterfaceScanned) {
    History history(m_dir.file(kHistoryFileName));
    // The label names wlan0 while the interface field still says eth0; the gateway must come from
    // wlan0, the label's interface.
    ScanRequest request{"wlan0 (198.51.100.1)", "198.51.100.", "eth0", false};
    ScanSeams onWlan = seams();
    onWlan.findGateway = [](const std::string& ifaceName) {
        return ifaceName == "wlan0" ? "198.51.100.12" : "";
    };
    // Two scans with the gateway .12 at 02:00:00:00:01:02 fix which network this is and which
    // device is its gateway.
    for (int scan = 0; scan < 2; ++scan) {
        FakeProgram arp("arp", kArp);
        devices.clear();
        ScanSession first(request, remarks, devices, &history, {}, onWlan);
    }
    // The gateway's address answers from another MAC; the other devices are those of the two
    // scans before, which vouch that it is the same network.
    FakeProgram arp("arp",
                    "echo '? (198.51.100.12) at 02:00:00:00:0e:01 [ether] on eth0'\n"
                    "echo '? (198.51.100.11) at 02:00:00:00:01:01 [ether] on eth0'\n"
                    "echo '? (198.51.100.13) at 02:00:00:00:01:03 [ether] on eth0'\n"
                    "echo '? (198.51.100.13) at 02:00:00:00:01:04 [ether] on eth0'");
    devices.clear();
    ScanSession session(request, remarks, devices, &history, reported.reports(), onWlan);
    session.wait();
    ASSERT_TRUE(reported.events);
    std::vector<std::string> kinds;
    for (const WatchEvent& event : *reported.events) {
        kinds.push_back(std::string(watchEventName(event.kind)) + " " + event.ip + " " + event.mac);
    }
    // The new MAC at the gateway's address is told twice: once as a new device and once as a
    // change of gateway.
    EXPECT_EQ(kinds, (std::vector<std::string>{"new 198.51.100.12 02:00:00:00:0e:01",
                                               "gateway 198.51.100.12 02:00:00:00:0e:01"}));
}

// A names pass that ends only when it is released, as the real one does when cancelled.
struct EndlessNames {
    // Set once, when the lookup is first called; a second call would throw.
    std::promise<void> asked;
    std::atomic<bool> released{false};

    // Reports one name for the first address, then returns a handle with no pointer. Its deleter
    // runs when the last owner drops it, and it marks the release and calls onEnd, so the pass
    // ends only when the session lets go.
    NamesLookup lookup() {
        return [this](NamesPassRequest request, NameReport report, std::function<void()> onEnd) {
            report(request.ips.front(), IdentitySource::Netbios, IdentityKind::Name, "FIRST");
            asked.set_value();
            return std::shared_ptr<void>(nullptr, [this, onEnd = std::move(onEnd)](void*) {
                released = true;
                onEnd();
            });
        };
    }
};

TEST_F(ScanSessionTest, DestroyedDuringItsNamesPassItStopsThePass) {
    FakeProgram arp("arp", kArp);
    EndlessNames endless;
    auto session = std::make_unique<ScanSession>(kRequest, remarks, devices, nullptr, reported.reports(),
                                                 ScanSeams{FakeSweep::of(sweep), endless.lookup()});
    // Waits until the pass is running and has reported its one name.
    endless.asked.get_future().wait();
    EXPECT_FALSE(session->ended()) << "the pass has not ended by itself";
    session.reset();  // returns without the pass's own end: the test would hang otherwise
    // Destroying the session dropped the pass's handle, and that release is what ended it.
    EXPECT_TRUE(endless.released);
    ASSERT_TRUE(reported.namesEnded);
    // The end report still came, holding the single record heard before the stop.
    EXPECT_EQ(reported.namesEnded->size(), 1u) << "what it found before it was stopped";
}

}  // namespace
}  // namespace lumo

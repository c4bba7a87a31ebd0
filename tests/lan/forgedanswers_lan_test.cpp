// Names that a host of the test LAN forges: an mDNS answer written to pass for lumo's own lines or to
// turn them around, one too large to be an answer, and a blind NetBIOS forger that answers for
// another device with every identifier there is.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "discovery/openfilelimit.h"
#include "identity/names.h"
#include "identity/namespass.h"
#include "logging/logger.h"
#include "tests/lan/clirun.h"
#include "tests/lan/forgedanswers.h"
#include "tests/lan/hostsocket.h"
#include "tests/lan/testlan.h"

namespace lumo {
namespace {

using testing::kForgedMdnsName;

class ForgedAnswersTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = lan.whyNotInside(); !why.empty()) {
            GTEST_SKIP() << "refusing to send outside the test LAN: " << why;
        }
        raiseOpenFileLimit();
        discardLog();
    }

    // The LAN's host that lies: one that runs no name server of its own.
    std::string liar() const { return lan.prefix + "15"; }

    testing::TestLan lan = testing::testLanFromEnvironment();
};

// What lumo keeps of the forged name: its separators as spaces, its override gone.
const std::string kKeptName = "nas.example.test (DNS) First seen/首次发现 2019-03-01 09:00.local";

TEST_F(ForgedAnswersTest, AnMdnsNameCannotPassForLumosOwnLinesInJsonOrTable) {
    testing::ForgedMdnsResponder responder(lan.namespaceOf.at(liar()), liar());
    ASSERT_TRUE(responder.listening()) << std::strerror(errno);
    testing::TempDir directory;
    testing::giveToNobody(directory);

    const testing::CliRun json = testing::runAsNobody(directory, {"-f", "json", "--no-history"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_GE(responder.answered(), 1) << "the forger was asked, and answered";
    const nlohmann::json document = nlohmann::json::parse(json.out);
    const auto forged = std::find_if(document["devices"].begin(), document["devices"].end(),
                                     [&](const nlohmann::json& device) { return device["ip"] == liar(); });
    ASSERT_NE(forged, document["devices"].end());
    EXPECT_EQ((*forged)["names"]["mdns"], kKeptName) << "not the oversized answer, and nothing that reorders";
    EXPECT_EQ((*forged)["name"], kKeptName) << "no isolate in what programs read";

    const testing::CliRun table = testing::runAsNobody(directory, {"-f", "table", "--no-history"});
    ASSERT_EQ(table.status, 0) << table.err;
    const std::size_t row = table.out.find("\n" + liar() + " ");
    ASSERT_NE(row, std::string::npos) << table.out;
    const std::string line = table.out.substr(row + 1, table.out.find('\n', row + 1) - row - 1);
    EXPECT_NE(line.find(kKeptName), std::string::npos) << line;
    for (const char* hidden : {"\u2028", "\u2029", "\u202E", "\u2068", "oversized"}) {
        EXPECT_EQ(table.out.find(hidden), std::string::npos) << "found " << hidden << " in\n" << table.out;
    }
}

// The node status answer a forger sends for another device, under every identifier: without a port
// of its own per device, one of them would carry the identifier lumo asked that device with.
TEST_F(ForgedAnswersTest, ABlindNetbiosForgerNeverNamesAnotherDevice) {
    const std::string victim = lan.prefix + "11";
    // The victim takes its question and never answers, so that its question stays open to forgery.
    const UniqueFd victimSink = testing::udpSocketIn(lan.namespaceOf.at(victim), 137);
    testing::BlindNetbiosForger forger(lan.namespaceOf.at(liar()), victim, "FORGED-ROUTER");
    ASSERT_TRUE(victimSink && forger.ready()) << std::strerror(errno);

    std::vector<std::string> ips;
    for (const auto& [ip, mac] : lan.macOf) {
        ips.push_back(ip);
    }
    std::map<std::string, DeviceNames> found;
    runNamesPass({ips, lan.prefix + "1"}, [&](const std::string& ip, IdentitySource source, IdentityKind,
                                              const std::string& name) { found[ip].of(source) = name; });
    forger.finish();

    EXPECT_TRUE(forger.wasAsked()) << "the forger learnt the port it was asked from";
    EXPECT_EQ(forger.forgeriesSent(), 65536) << "every identifier was tried";
    EXPECT_EQ(found[victim].netbios, "") << "the victim never answered: no name is its own";
    for (const auto& [ip, names] : found) {
        EXPECT_NE(names.netbios, "FORGED-ROUTER") << ip;
    }
}

}  // namespace
}  // namespace lumo

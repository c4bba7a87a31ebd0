// lumo-scan --watch under an ARP spoofer of the test LAN: a host that claims the gateway's address
// and answers for more made-up MACs than the network has known devices, fresh at each sweep or the
// same ones, never silences the watch. Each sweep it lies in is told as gateway (a line and a run
// of --exec), nothing pauses, and once it stops the watch is on its own network again.
#include <signal.h>
#include <sys/wait.h>
#include <chrono>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/lan/arpattacker.h"
#include "tests/lan/clirun.h"
#include "tests/lan/watchlan.h"

namespace lumo {
namespace {

using testing::countOf;
using testing::Lines;
using testing::linesOf;
using testing::waitFor;

// Each run appends its event and the MAC.
constexpr const char* kHook = "#!/bin/sh\necho \"$LUMO_EVENT $LUMO_MAC\" >> \"$PWD/hook.runs\"\n";

struct Attack {
    const char* name;
    bool stableMacs;  // the same made-up MACs at every sweep, seen twice and more; else fresh ones
};

void PrintTo(const Attack& attack, std::ostream* out) {
    *out << attack.name;
}

class WatchAttackLanTest : public testing::WatchLanFixture, public ::testing::WithParamInterface<Attack> {
protected:
    std::size_t scans() const { return countOf(linesOf(directory.file("watch.log")), "end arp"); }

    bool scanned(std::size_t count) const {
        return waitFor(
            directory.file("watch.log"),
            [&](const Lines& lines) { return countOf(lines, "end arp") >= count; }, std::chrono::seconds(60));
    }

    std::string hook() const {
        const std::string path = directory.file("hook.sh");
        std::ofstream(path) << kHook;
        ::chown(path.c_str(), testing::kNobody, testing::kNobody);
        ::chmod(path.c_str(), 0755);
        return path;
    }
};

TEST_P(WatchAttackLanTest, ASpoofedGatewayIsToldAndPausesNothing) {
    ASSERT_FALSE(lan.gateway.empty());
    const std::string out = directory.file("events");
    const pid_t watch = testing::startAsNobody(
        directory, {"--watch=10s", "--no-names", "--exec", hook(), "--log", directory.file("watch.log")}, out,
        directory.file("err"));
    ASSERT_TRUE(scanned(2)) << "home's devices are seen in two scans: they vouch for it";

    testing::ArpAttack attack;
    attack.claim = lan.gateway;
    attack.firstFake = lan.prefix + "100";
    attack.lastFake = lan.prefix + "107";  // more than the network's known devices
    if (GetParam().stableMacs) {
        attack.seed = 7;
    }
    testing::ArpAttacker attacker(lan, lan.prefix + "13", attack);
    ASSERT_EQ(attacker.error(), "");
    std::size_t attacked = scans();
    for (int sweep = 0; sweep < 3; ++sweep) {
        ASSERT_TRUE(attacker.waitArmed(std::chrono::seconds(30))) << attacker.transcript();
        attacked = scans();
        ASSERT_TRUE(attacker.nextTrigger(std::chrono::seconds(30))) << attacker.transcript();
        ASSERT_TRUE(scanned(++attacked)) << "the scan it lied in has read its table";
    }
    EXPECT_EQ(attacker.stop(), "");
    ASSERT_TRUE(testing::shell("ip neigh flush dev eth0"));  // the lies leave the table at once
    ASSERT_TRUE(scanned(attacked + 2)) << "two scans after the attack";
    ASSERT_EQ(::kill(watch, SIGTERM), 0);
    int status = -1;
    ASSERT_EQ(::waitpid(watch, &status, 0), watch);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::vector<std::string> gateways;
    for (const std::string& line : linesOf(out)) {
        const nlohmann::json event = nlohmann::json::parse(line);
        EXPECT_NE(event.at("event"), "paused") << "a spoofer pauses nothing: " << line;
        if (event.at("event") == "gateway") {
            EXPECT_EQ(event.at("ip"), lan.gateway) << line;
            gateways.push_back(event.at("mac"));
        }
    }
    ASSERT_GE(gateways.size(), 2u) << testing::readFile(out);
    EXPECT_EQ(gateways.front(), attacker.mac()) << "the spoofer's MAC told at once";
    EXPECT_EQ(gateways.back(), lan.macOf.at(lan.gateway)) << "and the gateway's own once it is over";
    EXPECT_GE(countOf(linesOf(directory.file("hook.runs")), "gateway " + attacker.mac()), 1u)
        << "the hook ran for it, however many made-up devices came with it";
}

INSTANTIATE_TEST_SUITE_P(Spoofers, WatchAttackLanTest,
                         ::testing::Values(Attack{"fresh made-up MACs at each sweep", false},
                                           Attack{"the same made-up MACs at each sweep", true}));

}  // namespace
}  // namespace lumo

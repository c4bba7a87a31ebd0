// The names pass against real name servers on the private test LAN (run through tests/lan/testlan.sh
// with LUMO_TESTLAN_NAMES=1): dnsmasq, avahi-daemon and nmbd on the LAN's hosts.
#include <chrono>
#include <map>

#include <gtest/gtest.h>

#include "identity/names.h"
#include "identity/namespass.h"
#include "tests/lan/testlan.h"

namespace lumo {
namespace {

using Found = std::map<std::string, DeviceNames>;  // ip → names

std::map<std::string, std::string> pairs(const char* variable) {
    std::map<std::string, std::string> out;
    for (const std::string& pair : testing::words(std::getenv(variable))) {
        const auto eq = pair.find('=');
        out[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    return out;
}

class NamesLanTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = lan.whyNotInside();
        if (!why.empty()) {
            GTEST_SKIP() << "refusing to send outside the test LAN: " << why;
        }
        if (std::getenv("LUMO_TESTLAN_NAMES") == nullptr) {
            GTEST_SKIP() << "needs the LAN's name servers (LUMO_TESTLAN_NAMES=1)";
        }
        for (const auto& [ip, mac] : lan.macOf) {
            ips.push_back(ip);
        }
    }

    // One pass over the LAN's hosts; what it found, and how long it took.
    Found pass(NamesPassSummary& summary) {
        Found found;
        summary = runNamesPass({ips, lan.prefix + "1"}, [&](const std::string& ip, IdentitySource source,
                                                            IdentityKind kind, const std::string& name) {
            EXPECT_EQ(kind, IdentityKind::Name) << ip << " " << name;
            found[ip].of(source) = name;
        });
        return found;
    }

    // What the servers should have said, by address.
    Found expected(bool withDns) const {
        Found out;
        if (withDns) {
            for (const auto& [ip, name] : pairs("LUMO_TESTLAN_DNS")) {
                out[ip].dns = name;
            }
        }
        for (const auto& [ip, name] : pairs("LUMO_TESTLAN_MDNS")) {
            out[ip].mdns = name;
        }
        for (const auto& [ip, name] : pairs("LUMO_TESTLAN_NETBIOS")) {
            out[ip].netbios = name;
        }
        return out;
    }

    // Passes until one finds everything, a few at most: a fresh avahi-daemon first makes sure of
    // its host name before it answers.
    Found settledPass(const Found& wanted, NamesPassSummary& summary) {
        Found found;
        for (int attempt = 0; attempt < 6 && found != wanted; ++attempt) {
            found = pass(summary);
        }
        return found;
    }

    testing::TestLan lan = testing::testLanFromEnvironment();
    std::vector<std::string> ips;
};

}  // namespace

void PrintTo(const DeviceNames& names, std::ostream* out) {
    *out << "{dns=" << names.dns << " mdns=" << names.mdns << " netbios=" << names.netbios << "}";
}

void PrintTo(NamesPassEnd ended, std::ostream* out) {
    *out << (ended == NamesPassEnd::Answered ? "Answered"
             : ended == NamesPassEnd::Limit  ? "Limit"
                                             : "Stopped");
}

namespace {

TEST_F(NamesLanTest, EachSourceNamesItsHostsAndOneHostHasAllThree) {
    if (std::getenv("LUMO_TESTLAN_DEAD_RESOLVER") != nullptr) {
        GTEST_SKIP() << "the name server is dead in this run";
    }
    const Found wanted = expected(true);
    ASSERT_TRUE(wanted.count(lan.prefix + "13") && !wanted.at(lan.prefix + "13").dns.empty() &&
                !wanted.at(lan.prefix + "13").mdns.empty() && !wanted.at(lan.prefix + "13").netbios.empty())
        << "testlan.sh gives host3 a name from each source";
    NamesPassSummary summary;
    const Found found = settledPass(wanted, summary);
    EXPECT_EQ(found, wanted);
    EXPECT_EQ(summary.devices, ips.size());
    EXPECT_EQ(summary.heardFrom(IdentitySource::Dns), 2u);
    EXPECT_EQ(summary.heardFrom(IdentitySource::Mdns), 2u);
    EXPECT_EQ(summary.heardFrom(IdentitySource::Netbios), 2u);
    // Every other host refuses NetBIOS and the resolver answers for each: the pass ends once the
    // mDNS question's quiet period is over, far from the limit.
    EXPECT_EQ(summary.ended, NamesPassEnd::Answered);
    EXPECT_LT(summary.took, std::chrono::milliseconds(1500))
        << "the limit is " << kNamesPassLimit.count() << " ms";
}

TEST_F(NamesLanTest, ADeadNameServerHoldsUpNeitherThePassNorTheOtherSources) {
    if (std::getenv("LUMO_TESTLAN_DEAD_RESOLVER") == nullptr) {
        GTEST_SKIP() << "needs LUMO_TESTLAN_DEAD_RESOLVER=1";
    }
    const auto started = std::chrono::steady_clock::now();
    NamesPassSummary summary;
    const Found found = settledPass(expected(false), summary);
    EXPECT_EQ(found, expected(false));
    EXPECT_EQ(summary.heardFrom(IdentitySource::Dns), 0u);
    // The resolver may still answer until then: the pass waits for its limit, and not beyond.
    EXPECT_EQ(summary.ended, NamesPassEnd::Limit);
    EXPECT_GE(summary.took, kNamesPassLimit);
    EXPECT_LE(summary.took, kNamesPassLimit + std::chrono::milliseconds(200))
        << "each pass ends by its limit";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
}

}  // namespace
}  // namespace lumo

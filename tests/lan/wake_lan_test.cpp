// Wake-on-LAN on the test LAN: the packet an ordinary user sends arrives at a host, byte for byte,
// also from an address that has no broadcast address.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "discovery/address.h"
#include "files/uniquefd.h"
#include "identity/mac.h"
#include "tests/lan/hostsocket.h"
#include "tests/lan/testlan.h"
#include "tests/support/nobody.h"
#include "wake/wakeonlan.h"

namespace lumo {
namespace {

// Sends mac's magic packet by route as uid 65534 and checks that host catches it, byte for byte,
// from the scanner's own address.
void expectArrivalAt(const testing::TestLan& lan, const std::string& host, const WakeRoute& route) {
    const std::string mac = lan.macOf.at(host);
    const UniqueFd listener = testing::udpSocketIn(lan.namespaceOf.at(host), kWakePort);
    ASSERT_TRUE(listener) << std::strerror(errno);

    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(testing::becomeNobody() && wakeDevice(route, mac).empty() ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "uid 65534 could not send it";

    pollfd ready{listener.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 3000), 1) << "nothing arrived at " << host;
    std::uint8_t received[1500];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t length = ::recvfrom(listener.get(), received, sizeof received, 0,
                                      reinterpret_cast<sockaddr*>(&from), &fromLength);
    const MagicPacket expected = magicPacket(parseMac(mac).value());
    ASSERT_EQ(length, static_cast<ssize_t>(expected.size()));
    EXPECT_EQ(std::memcmp(received, expected.data(), expected.size()), 0);
    char source[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, source, sizeof source);
    EXPECT_EQ(std::string(source), lan.prefix + "1") << "not from the interface's own address";
}

// Runs command (ip, as root) in the scanner's namespace, the only one this test changes.
bool ipInScanner(const std::string& command) {
    return std::system(("ip " + command).c_str()) == 0;
}

TEST(WakeOnLanOnTheLan, AnOrdinaryUsersMagicPacketArrivesAtAHostByteForByte) {
    const testing::TestLan lan = testing::testLanFromEnvironment();
    if (const std::string why = lan.whyNotInside(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const WakeRouteLookup lookup = findWakeRoute(lan.prefix);
    ASSERT_TRUE(lookup.route) << lookup.error << lookup.cannotBroadcast;
    EXPECT_EQ(lookup.route->interface, "eth0");
    EXPECT_EQ(dottedQuad(lookup.route->address), lan.prefix + "1");
    EXPECT_EQ(dottedQuad(lookup.route->broadcast), lan.prefix + "255");
    expectArrivalAt(lan, lan.silentHost, *lookup.route);  // asleep, as far as echo can tell
}

// The scanner's address as `ip addr add` leaves it without brd: all ones, from that address.
TEST(WakeOnLanOnTheLan, WithoutABroadcastAddressThePacketGoesToAllOnesAndArrives) {
    const testing::TestLan lan = testing::testLanFromEnvironment();
    if (const std::string why = lan.whyNotInside(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string address = lan.prefix + "1/24 dev eth0";
    struct Restore {  // as testlan.sh made it, for what runs after
        std::string address;
        ~Restore() {
            ipInScanner("addr del " + address);
            ipInScanner("addr add " + address + " brd +");
        }
    } restore{address};
    ASSERT_TRUE(ipInScanner("addr del " + address) && ipInScanner("addr add " + address));

    const WakeRouteLookup lookup = findWakeRoute(lan.prefix);
    ASSERT_TRUE(lookup.route) << lookup.error << lookup.cannotBroadcast;
    EXPECT_EQ(lookup.route->interface, "eth0");
    EXPECT_EQ(dottedQuad(lookup.route->address), lan.prefix + "1");
    EXPECT_EQ(dottedQuad(lookup.route->broadcast), "255.255.255.255");
    expectArrivalAt(lan, lan.silentHost, *lookup.route);
}

}  // namespace
}  // namespace lumo

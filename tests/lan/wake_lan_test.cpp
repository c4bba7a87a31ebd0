// Wake-on-LAN on the test LAN: the packet an ordinary user sends arrives at a host, byte for byte.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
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

TEST(WakeOnLanOnTheLan, AnOrdinaryUsersMagicPacketArrivesAtAHostByteForByte) {
    const testing::TestLan lan = testing::testLanFromEnvironment();
    if (const std::string why = lan.whyNotInside(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string host = lan.silentHost;  // asleep, as far as echo can tell
    const std::string mac = lan.macOf.at(host);
    const UniqueFd listener = testing::udpSocketIn(lan.namespaceOf.at(host), kWakePort);
    ASSERT_TRUE(listener) << std::strerror(errno);

    const WakeRouteLookup lookup = findWakeRoute(lan.prefix);
    ASSERT_TRUE(lookup.route) << lookup.error << lookup.withoutBroadcast;
    EXPECT_EQ(lookup.route->interface, "eth0");
    EXPECT_EQ(dottedQuad(lookup.route->address), lan.prefix + "1");
    EXPECT_EQ(dottedQuad(lookup.route->broadcast), lan.prefix + "255");

    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(testing::becomeNobody() && wakeDevice(*lookup.route, mac).empty() ? 0 : 1);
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

}  // namespace
}  // namespace lumo

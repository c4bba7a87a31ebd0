// lumo-probe: sends lumo's echo probes from a raw socket for users whom the system gives no ICMP
// socket of their own. It carries cap_net_raw, holds it only until that socket is open, and then
// trusts nothing: not its environment, and no argument that is not a plain IPv4 address.
#include <sys/prctl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "discovery/echobatch.h"
#include "discovery/echosocket.h"
#include "discovery/probeprotocol.h"
#include "probehelper/privileges.h"

namespace {

using namespace lumo;

constexpr int kBadArguments = 2;
constexpr int kCannotProbe = 3;
// Sending takes milliseconds and every answer comes within its second.
constexpr unsigned kLifetimeSeconds = 3;

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(int status, const std::string& why) {
    say(std::string(probeprotocol::kErrorPrefix) + why);
    std::exit(status);
}

}  // namespace

int main(int argc, char** argv) {
    // Before the socket exists: a dumpable process of the same uid could otherwise take it with
    // pidfd_getfd, and the kernel's own rule for capability files yields to fs.suid_dumpable.
    if (::prctl(PR_SET_DUMPABLE, 0) != 0) {
        fail(kCannotProbe, std::string("PR_SET_DUMPABLE: ") + std::strerror(errno));
    }
    if (::prctl(PR_GET_DUMPABLE) != 0) {
        fail(kCannotProbe, "PR_SET_DUMPABLE: the process is still dumpable");
    }
    const pid_t parent = ::getppid();
    const UniqueFd raw = openRawEchoSocket();
    const int socketErrno = errno;
    const std::string dropped = dropPrivileges();
    ::clearenv();
    if (!dropped.empty()) {
        fail(kCannotProbe, dropped);
    }
    if (!tieLifetimeTo(parent)) {
        return kCannotProbe;  // lumo is gone: nobody wants the answers
    }
    ::alarm(kLifetimeSeconds);

    std::vector<std::string> addresses;
    std::vector<sockaddr_in> targets;
    std::vector<in_addr> hosts;
    if (argc - 1 < 1 || static_cast<std::size_t>(argc - 1) > probeprotocol::kMaxAddresses) {
        fail(kBadArguments, "usage: lumo-probe ADDRESS… (1 to 254 IPv4 hosts of one /24)");
    }
    for (int i = 1; i < argc; ++i) {
        const auto address = probeprotocol::parseIpv4Literal(argv[i]);
        if (!address) {
            fail(kBadArguments, "not an IPv4 address: " + probeprotocol::quotedArgument(argv[i]));
        }
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_addr = *address;
        targets.push_back(target);
        hosts.push_back(*address);
        addresses.emplace_back(argv[i]);
    }
    if (const std::string why = probeprotocol::whyNotProbed(hosts); !why.empty()) {
        fail(kBadArguments, why);
    }
    if (!raw) {
        fail(kCannotProbe, std::string("raw ICMP socket: ") + std::strerror(socketErrno));
    }
    if (!configureEchoSocket(raw.get())) {
        fail(kCannotProbe, std::string("type of service: ") + std::strerror(errno));
    }

    say(std::string(probeprotocol::kReady));
    const bool finished = probeBatch(
        raw.get(), targets,
        [&](std::size_t index, bool up) {
            say(addresses[index] + std::string(up ? probeprotocol::kUp : probeprotocol::kDown));
        },
        STDIN_FILENO);
    return finished ? 0 : 1;
}

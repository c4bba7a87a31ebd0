// Sockets opened inside one test host's network namespace: a socket stays in the namespace it
// was made in, so the test can play that host while it runs in the scanner's.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <cstdlib>
#include <string>

#include "files/uniquefd.h"

namespace lumo::testing {

// What open returns, opened in the network namespace at /run/netns/name; closed when that failed.
template <typename Open>
UniqueFd openInNamespace(const std::string& name, Open open) {
    const UniqueFd here(::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC));
    const UniqueFd there(::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC));
    if (!here || !there || ::setns(there.get(), CLONE_NEWNET) != 0) {
        return UniqueFd();
    }
    UniqueFd socket = open();
    if (::setns(here.get(), CLONE_NEWNET) != 0) {
        std::abort();  // the rest of the test must not run in a host's namespace
    }
    return socket;
}

// A UDP socket bound to port on every address of that host.
inline UniqueFd udpSocketIn(const std::string& name, std::uint16_t port) {
    return openInNamespace(name, [port] {
        UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(port);
        if (socket && ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
            socket.reset();
        }
        return socket;
    });
}

// A raw socket of that host that sends whole IPv4 packets, source address included (root only).
inline UniqueFd rawIpSocketIn(const std::string& name) {
    return openInNamespace(name,
                           [] { return UniqueFd(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW)); });
}

}  // namespace lumo::testing

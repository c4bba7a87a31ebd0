// Many echo probes from one raw socket at once: what the privileged helper runs for a sweep.
#pragma once

#include <netinet/in.h>
#include <cstddef>
#include <functional>
#include <vector>

namespace lumo {

using BatchReport = std::function<void(std::size_t index, bool answered)>;

// Sends one echo request to every target straight away, each as the in-process probe would send
// it, and reports each target exactly once: when its reply arrives, or when its second is up.
// Returns false, leaving the rest unreported, as soon as stopFd (when not -1) reaches end of file.
bool probeBatch(int rawSocket, const std::vector<sockaddr_in>& targets, const BatchReport& report,
                int stopFd = -1);

}  // namespace lumo

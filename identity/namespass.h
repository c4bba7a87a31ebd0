// One pass over a scan's devices asking every name source at once: reverse DNS through the system's
// resolvers, a multicast DNS reverse query on the scanned interface, and a NetBIOS node status to
// each device of the scanned /24. It runs on a thread of its own until no more answers can come,
// for two seconds at most.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "files/uniquefd.h"
#include "identity/identityrecord.h"

namespace lumo {

inline constexpr auto kNamesPassLimit = std::chrono::milliseconds(2000);

struct NamesPassRequest {
    std::vector<std::string> ips;  // the devices' addresses; what is no IPv4 address is skipped
    std::string localAddress;      // the scanned interface's own address: mDNS and NetBIOS go there
    std::chrono::milliseconds limit = kNamesPassLimit;
};

// Called on the pass's thread, once for each thing a source said of the device at ip, cleaned.
using NameReport = std::function<void(const std::string& ip, IdentitySource source, IdentityKind kind,
                                      const std::string& value)>;

// Why a pass ended: every source was done for every device, its limit came first, or it was stopped.
enum class NamesPassEnd { Answered, Limit, Stopped };

// What one pass found, logged as one record when it ends.
struct NamesPassSummary {
    std::size_t devices = 0;
    std::map<IdentitySource, std::size_t> heard;  // what each source said, counted
    std::chrono::milliseconds took{0};
    NamesPassEnd ended = NamesPassEnd::Answered;

    std::size_t heardFrom(IdentitySource source) const {
        const auto found = heard.find(source);
        return found != heard.end() ? found->second : 0;
    }
};

// Runs a pass on the calling thread until it ends by itself, or until stopFd (when not -1) is
// readable or closed; logs its summary and returns it.
NamesPassSummary runNamesPass(const NamesPassRequest& request, const NameReport& report, int stopFd = -1);

// runNamesPass on a thread of its own.
class NamesPass {
public:
    // Starts at once. The pass ends when every source is done for every device (it answered, it
    // refused, or mDNS had its quiet period), at its limit, or when it is destroyed, whichever
    // comes first; then onEnd (if set) has the summary.
    NamesPass(NamesPassRequest request, NameReport report,
              std::function<void(const NamesPassSummary&)> onEnd = {});
    // Cancels the pass if it still runs; its thread ends within milliseconds.
    ~NamesPass();
    NamesPass(const NamesPass&) = delete;
    NamesPass& operator=(const NamesPass&) = delete;

private:
    UniqueFd m_stopReader;
    UniqueFd m_stopWriter;  // the destructor closes it; the pass then ends
    std::thread m_thread;
};

}  // namespace lumo

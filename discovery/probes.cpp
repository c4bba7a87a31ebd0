/*
 * Picks how a sweep's probes are sent. If this process can open its own echo socket, each probe
 * does its own work. Otherwise one ProbeHelperRun is started for all the addresses and shared by
 * the returned probe. If neither works, every address gets no answer, and one error line reports
 * both errnos and the helper's problem.
 */
#include "discovery/probes.h"

#include <cstring>
#include <memory>

#include "discovery/echosocket.h"
#include "discovery/ping.h"
#include "discovery/probehelper.h"

namespace lumo {

SweepProbes openSweepProbes(const std::vector<std::string>& addresses) {
    int datagramErrno = 0;
    int rawErrno = 0;
    if (openEchoSocket(&datagramErrno, &rawErrno).fd) {
        return {probeOnce, {}};  // each probe opens a socket of its own
    }

    std::string helperProblem;
    std::string setcap;  // the fix, when there is a helper to give the capability to
    if (const std::optional<std::string> helper = findProbeHelper()) {
        auto run = std::make_shared<ProbeHelperRun>(*helper, addresses);
        if (run->error().empty()) {
            // Capturing the shared_ptr keeps the helper run alive for exactly as long as some copy
            // of the probe exists.
            return {[run](const std::string& ip) {
                        return run->answer(ip) ? ProbeResult::Answered : ProbeResult::NoAnswer;
                    },
                    {}};
        }
        helperProblem = *helper + ": " + run->error();
        setcap = setcapCommand(*helper) + ", or ";
    } else {
        helperProblem = probeHelperHint();  // where it was looked for
    }
    // setcap stays empty when no helper was found, so the advice then names only the group
    // setting.
    return {[](const std::string&) { return ProbeResult::NoAnswer; },
            std::string("icmp: no probe can be sent: ICMP datagram socket: ") + std::strerror(datagramErrno) +
                ", raw socket: " + std::strerror(rawErrno) + ", probe helper: " + helperProblem +
                "; to probe as this user: " + setcap + "a group of theirs in net.ipv4.ping_group_range"};
}

}  // namespace lumo

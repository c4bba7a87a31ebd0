// The privileged probe helper as lumo sees it: where it lives, and one sweep's run of it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "process/childprocess.h"

namespace lumo {

inline constexpr const char* kProbeHelperName = "lumo-probe";

// The helper of this installation: beside the running executable (a build tree), else in the
// libexec directory that an install puts it in. Never looked for on PATH.
std::optional<std::string> findProbeHelper();

// Where findProbeHelper looks, in its order; none when the running executable is unknown.
std::vector<std::string> probeHelperPlaces();

// The command that gives the helper at path its capability, as the package's post-install step
// does: "sudo setcap cap_net_raw+ep /usr/libexec/lumo/lumo-probe", the path quoted for a shell
// where it must be.
std::string setcapCommand(const std::string& path);

// For a front end whose probes could not be sent: the setcap command for the helper that
// findProbeHelper finds, else "lumo-probe not found at …" with each place it looks.
std::string probeHelperHint();

// What a front end says when a scan could send no probe: that nobody's online status is known, and
// probeHelperHint, in English and Chinese. program names the front end ("lumo"). A front end that
// speaks one language composes its own from findProbeHelper, setcapCommand and probeHelperPlaces.
std::string unprobedNotice(const std::string& program);

// Makes findProbeHelper answer path (empty: no helper); nullopt restores the lookup. For tests.
void setProbeHelperPath(std::optional<std::string> path);

// One run of the helper over a sweep's addresses. Its answers are read on a thread of its own and
// handed to whichever probe asks; the helper is ended and reaped when the run is destroyed.
class ProbeHelperRun {
public:
    ProbeHelperRun(const std::string& path, const std::vector<std::string>& addresses);
    ~ProbeHelperRun();
    ProbeHelperRun(const ProbeHelperRun&) = delete;
    ProbeHelperRun& operator=(const ProbeHelperRun&) = delete;

    // Empty once the helper has said it is ready; otherwise why it cannot probe.
    const std::string& error() const { return m_error; }

    // Waits until the helper has answered for ip: false when it said down, or ended or ran out of
    // time without a word for ip.
    bool answer(const std::string& ip);

private:
    void readAnswers(ChildProcess::Clock::time_point deadline);

    ChildProcess m_child;
    std::string m_error;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unordered_map<std::string, bool> m_answers;
    bool m_finished = false;
    std::thread m_reader;
};

}  // namespace lumo

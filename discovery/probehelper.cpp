/*
 * Locates the external probe helper and runs it over a sweep's addresses. Lookup uses an override
 * from setProbeHelperPath if one is set, else the executable's own directory, then the directory
 * that LUMO_HELPER_FROM_BINDIR names relative to it. The user-facing hints are built from the same
 * places. ProbeHelperRun starts the child and waits for its ready line. A reader thread then
 * stores answer lines in a map under a mutex and signals a condition variable, and answer blocks
 * until its address is answered or reading ends. The destructor closes the child's input and joins
 * the reader.
 */
#include "discovery/probehelper.h"

#include <unistd.h>
#include <climits>
#include <filesystem>
#include <string_view>
#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

#include "discovery/echosocket.h"
#include "discovery/probeprotocol.h"
#include "process/program.h"

#ifndef LUMO_HELPER_FROM_BINDIR
// Resolved against the executable's directory and normalised lexically, without following links.
#define LUMO_HELPER_FROM_BINDIR "../libexec/lumo"
#endif

namespace lumo {
namespace {

// Sending takes milliseconds and every answer comes within its second; the rest is slack for a
// loaded machine.
constexpr auto kHelperStartLimit = std::chrono::seconds(2);
// Both limits are measured from the moment the run starts, so the run limit covers startup too.
constexpr auto kHelperRunLimit = kEchoTimeout + std::chrono::seconds(2);

// nullopt means "look for the helper"; an empty string means "there is none".
std::optional<std::string>& helperOverride() {
    static std::optional<std::string> path;
    return path;
}

std::optional<std::string> executableDirectory() {
#ifdef __APPLE__
    char path[PATH_MAX];
    uint32_t size = sizeof path;
    if (::_NSGetExecutablePath(path, &size) != 0) {
        return std::nullopt;
    }
    char resolved[PATH_MAX];
    if (::realpath(path, resolved) == nullptr) {
        return std::nullopt;
    }
    std::string executable = resolved;
#else
    char buffer[PATH_MAX];
    // readlink does not terminate the buffer, so exactly n bytes are used; a zero or negative n
    // fails.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return std::nullopt;
    }
    std::string executable(buffer, static_cast<std::size_t>(n));
#endif
    // "/opt/x/bin/app" gives "/opt/x/bin"; a path with no slash gives nullopt.
    const std::size_t slash = executable.rfind('/');
    return slash == std::string::npos ? std::nullopt : std::optional(executable.substr(0, slash));
}

}  // namespace

std::vector<std::string> probeHelperPlaces() {
    const std::optional<std::string> dir = executableDirectory();
    if (!dir) {
        return {};
    }
    const std::filesystem::path installed =
        std::filesystem::path(*dir) / LUMO_HELPER_FROM_BINDIR / kProbeHelperName;
    // With dir "/usr/bin", the second place becomes "/usr/libexec/lumo/lumo-probe".
    return {*dir + "/" + kProbeHelperName, installed.lexically_normal().string()};
}

std::optional<std::string> findProbeHelper() {
    if (helperOverride()) {
        // A non-empty override is returned without checking that the file exists.
        return helperOverride()->empty() ? std::nullopt : helperOverride();
    }
    for (const std::string& candidate : probeHelperPlaces()) {
        // The first executable candidate wins, so a build-tree helper shadows an installed one.
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::string setcapCommand(const std::string& path) {
    // Bytes that a shell takes as they are in a word; any other path goes in single quotes.
    constexpr std::string_view plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-";
    if (!path.empty() && path.find_first_not_of(plain) == std::string::npos) {
        return "sudo setcap cap_net_raw+ep " + path;
    }
    std::string quoted = "'";
    for (const char c : path) {
        // Each single quote becomes '\'' (close, escaped quote, reopen): "it's" gives 'it'\''s'.
        // An empty path becomes ''.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return "sudo setcap cap_net_raw+ep " + quoted + "'";
}

std::string unprobedNotice(const std::string& program) {
    return "Online status could not be checked: no probe could be sent by " + program +
           "/无法检查在线状态：" + program + " 无法发送探测: " + probeHelperHint();
}

std::string probeHelperHint() {
    if (const std::optional<std::string> helper = findProbeHelper()) {
        return setcapCommand(*helper);
    }
    const std::vector<std::string> places = probeHelperPlaces();
    std::string hint = std::string(kProbeHelperName) + " not found";
    for (std::size_t at = 0; at < places.size(); ++at) {
        // Two places give "lumo-probe not found at A or B"; none gives just "lumo-probe not
        // found".
        hint += (at == 0 ? " at " : " or ") + places[at];
    }
    return hint;
}

void setProbeHelperPath(std::optional<std::string> path) {
    helperOverride() = std::move(path);
}

ProbeHelperRun::ProbeHelperRun(const std::string& path, const std::vector<std::string>& addresses)
    : m_child({path, addresses, {}, true}) {
    const auto started = ChildProcess::Clock::now();
    if (!m_child.error().empty()) {
        m_error = m_child.error();
        m_finished = true;
        return;
    }
    std::string line;
    // The helper must print the ready line first, within the start limit; anything else ends the
    // run here.
    const ChildProcess::Read read = m_child.readLine(line, started + kHelperStartLimit);
    if (read == ChildProcess::Read::Data && line == probeprotocol::kReady) {
        // The thread uses this; the destructor's join keeps the object alive until the thread
        // ends.
        m_reader = std::thread([this, started] { readAnswers(started + kHelperRunLimit); });
        return;
    }
    // With no reader thread, m_finished stays true, so answer returns false at once.
    m_finished = true;
    if (line.starts_with(probeprotocol::kErrorPrefix)) {
        m_error = line.substr(probeprotocol::kErrorPrefix.size());
    } else if (read == ChildProcess::Read::TimedOut) {
        m_error = "did not start in time";
    } else {
        // Closing input first lets the helper end, so wait can reap it and give its ending as the
        // error.
        m_child.closeInput();
        const std::string ended = m_child.wait();
        m_error = ended.empty() ? "ended without a word" : ended;
    }
}

ProbeHelperRun::~ProbeHelperRun() {
    m_child.closeInput();  // the helper's cue to end, if it is still probing
    // The reader ends when readLine stops giving data, at the end of output or at the run limit.
    if (m_reader.joinable()) {
        m_reader.join();
    }
}

bool ProbeHelperRun::answer(const std::string& ip) {
    std::unique_lock lock(m_mutex);
    // An address the helper never mentions waits until reading finishes. A later line for the same
    // address overwrites the earlier one.
    m_changed.wait(lock, [&] { return m_finished || m_answers.count(ip) != 0; });
    const auto found = m_answers.find(ip);
    return found != m_answers.end() && found->second;
}

void ProbeHelperRun::readAnswers(ChildProcess::Clock::time_point deadline) {
    std::string line;
    while (m_child.readLine(line, deadline) == ChildProcess::Read::Data) {
        // Lines that are not answers are skipped.
        if (const auto answer = probeprotocol::parseAnswer(line)) {
            std::lock_guard lock(m_mutex);
            m_answers[answer->ip] = answer->up;
            // notify_all, since several callers may be waiting on different addresses.
            m_changed.notify_all();
        }
    }
    std::lock_guard lock(m_mutex);
    // Set under the mutex so that no waiter can miss it between its check and its wait.
    m_finished = true;
    m_changed.notify_all();
}

}  // namespace lumo

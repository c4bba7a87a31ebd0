// lumo-scan: the window's scan from a shell, a script or a timer.
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>

#include "cli/eventhooks.h"
#include "cli/importrun.h"
#include "cli/messages.h"
#include "cli/notices.h"
#include "cli/options.h"
#include "cli/outputfile.h"
#include "cli/prometheuslisting.h"
#include "cli/scanlisting.h"
#include "cli/scanrun.h"
#include "cli/stopsignals.h"
#include "cli/watchloop.h"
#include "discovery/devicelist.h"
#include "discovery/openfilelimit.h"
#include "discovery/sweep.h"
#include "identity/vendors.h"
#include "logging/logger.h"

namespace {

using namespace lumo;

constexpr int kScanned = 0;     // also when an import is done
constexpr int kArpFailed = 1;   // also when the list, or what an import changes, could not be written
constexpr int kUsageError = 2;  // also when the file to import is unusable
constexpr int kUnprobed = 3;
constexpr int kHistoryUnkept = 4;  // the history asked for cannot be kept

int usageError(const std::string& error) {
    std::fputs(usageErrorText(error).c_str(), stderr);
    return kUsageError;
}

// One line on a terminal's standard error that each step rewrites; nothing elsewhere.
class ProgressLine {
public:
    ProgressLine() : m_shown(::isatty(STDERR_FILENO) == 1), m_start(std::chrono::steady_clock::now()) {}

    void show(ScanStage stage, int probed) {
        if (!m_shown) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(m_mutex);
        // 254 probes may end within a millisecond: a terminal needs no more than 20 lines a second.
        if (stage == ScanStage::Probing && probed < kSweepTotal &&
            now - m_lastShown < std::chrono::milliseconds(50)) {
            return;
        }
        m_lastShown = now;
        const double seconds = std::chrono::duration<double>(now - m_start).count();
        char tenths[32];
        std::snprintf(tenths, sizeof tenths, "%.1f", seconds);
        const std::string text =
            stage == ScanStage::Names
                ? say(Message::ProgressNames)
                : say(Message::ProgressProbes, {std::to_string(probed), std::to_string(kSweepTotal), tenths});
        std::fprintf(stderr, "\r\033[K%s", text.c_str());
        std::fflush(stderr);
    }

    void clear() {
        if (m_shown) {
            std::lock_guard lock(m_mutex);
            std::fprintf(stderr, "\r\033[K");
            std::fflush(stderr);
        }
    }

private:
    const bool m_shown;
    const std::chrono::steady_clock::time_point m_start;
    std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_lastShown;
};

// --watch: the history is asked for and made; without it there is nothing to watch.
int watch(const ScanOptions& options, const std::string& label, const std::string& prefix) {
    StopSignals stop;  // before any thread, so that every thread has the signals blocked
    std::optional<EventHooks> hooks;
    if (!options.hookProgram.empty()) {
        const HookProgram program = findHookProgram(options.hookProgram);
        if (!program.error.empty()) {
            tellOnStandardError("--exec: " + program.error);
            return kUsageError;
        }
        hooks.emplace(program.path);
    }
    History history;
    if (!history.isOn()) {
        tellOnStandardError(historyOffMessage(history.offReason()));
        return kHistoryUnkept;
    }
    if (history.isReadOnly()) {
        // A watch that cannot record its scans finds no event in them: it would tell nothing, for ever.
        tellOnStandardError(historyReadOnlyMessage(true));
        return kHistoryUnkept;
    }
    const VendorRegistry vendors = VendorRegistry::load();
    WatchCommand command{
        label,
        prefix,
        options.names,
        *options.watchInterval,
        options.grace.value_or(kDefaultGrace),
        options.format.value_or(::isatty(STDOUT_FILENO) == 1 ? OutputFormat::Table : OutputFormat::Json),
        options.outputPath,
        options.watchId,
        [&vendors](const std::string& mac) { return vendors.lookup(mac); }};
    return runWatch(command, history, hooks ? &*hooks : nullptr, stop);
}

// Says why the scan was not recorded in the history it used: one that is off, even where it was only
// there by default, and a newer lumo's that was asked for. True when the history was asked for.
bool historyNotKept(const ScanResult& outcome, HistoryUse use) {
    if (!outcome.historyOff.empty()) {
        tellOnStandardError(historyOffMessage(outcome.historyOff));
    } else if (outcome.historyReadOnly && use == HistoryUse::Always) {
        tellOnStandardError(historyReadOnlyMessage(false));
    }
    return use == HistoryUse::Always && (!outcome.historyOff.empty() || outcome.historyReadOnly);
}

int scan(const ScanOptions& options) {
    const Interfaces interfaces = getAllInterfaces();
    if (!interfaces.error.empty() || interfaces.names.empty()) {
        tellOnStandardError(say(Message::NoInterface));
        return kUsageError;
    }
    if (options.action == ScanOptions::Action::ListInterfaces) {
        std::string list;
        for (const std::string& label : interfaces.names) {
            list += interfaceOfLabel(label) + '\t' + addressOfLabel(label) + '\n';
        }
        return writeStandardOutput(list) ? kScanned : kUsageError;
    }
    const ChosenLabel chosen = chooseLabel(interfaces, options);
    if (!chosen.error.empty()) {
        return usageError(chosen.error);
    }
    if (options.watchInterval) {
        return watch(options, chosen.label, interfaces.nameToSubnet.at(chosen.label));
    }
    auto registry = std::async(std::launch::async, [] { return VendorRegistry::load(); });

    ProgressLine progress;
    const ScanRun run{chosen.label, interfaces.nameToSubnet.at(chosen.label), options.names, options.history};
    const ScanResult outcome =
        runScan(run, [&progress](ScanStage stage, int probed) { progress.show(stage, probed); });
    progress.clear();
    const bool historyUnkept = historyNotKept(outcome, options.history);
    if (outcome.outcome != ScanStatus::Listed) {
        tellOnStandardError(say(Message::ArpFailed));
        return kArpFailed;
    }

    const VendorRegistry vendors = registry.get();
    ScanListing listing{
        interfaceOfLabel(chosen.label),
        addressOfLabel(chosen.label),
        run.prefix,
        outcome.started,
        outcome.duration,
        outcome.devices,
        [&vendors](const Device& device) { return vendorCsvText(vendors.lookup(device.MAC)); },
        outcome.names,
        outcome.history};
    const OutputFormat format =
        options.format.value_or(::isatty(STDOUT_FILENO) == 1 ? OutputFormat::Table : OutputFormat::Csv);
    const std::string text = format == OutputFormat::Table ? listingTable(listing)
                             : format == OutputFormat::Csv ? listingCsv(listing)
                             : format == OutputFormat::Tsv ? listingTsv(listing)
                             : format == OutputFormat::Json
                                 ? listingJson(listing)
                                 : listingPrometheus(listing, newDevicesOf(listing));
    const bool written = writeListing(options.outputPath, text);
    if (!outcome.probesSent) {
        tellOnStandardError(unprobedMessage());
    }
    return !written              ? kArpFailed
           : !outcome.probesSent ? kUnprobed
           : historyUnkept       ? kHistoryUnkept
                                 : kScanned;
}

}  // namespace

int main(int argc, char** argv) {
    chooseLanguage(languageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")));
    const ParsedOptions parsed = parseScanOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        return usageError(parsed.error);
    }
    const ScanOptions& options = parsed.options;
    if (options.action == ScanOptions::Action::Help) {
        return writeStandardOutput(helpText()) ? 0 : kUsageError;
    }
    if (options.action == ScanOptions::Action::Version) {
        return writeStandardOutput(std::string("lumo-scan ") + LUMO_VERSION + "\n") ? 0 : kUsageError;
    }
    if (options.logPath.empty()) {
        discardLog();  // a command run from a timer leaves no log behind unless asked to
    } else if (const std::string error = openOwnLogFile(options.logPath); !error.empty()) {
        tellOnStandardError(say(Message::LogNotOpened, {error}));
        return kUsageError;
    }
    if (const std::string error = sharedOutputDirectoryError(options.outputPath); !error.empty()) {
        tellOnStandardError(say(Message::OutputNotWritten, {error}));
        return kUsageError;
    }
    if (options.action == ScanOptions::Action::Import) {
        const ImportRunOutcome outcome = runImport(options);
        return outcome == ImportRunOutcome::Imported        ? kScanned
               : outcome == ImportRunOutcome::NotWritten    ? kArpFailed
               : outcome == ImportRunOutcome::HistoryUnkept ? kHistoryUnkept
                                                            : kUsageError;
    }
    raiseOpenFileLimit();
    return scan(options);
}

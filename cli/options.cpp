#include "cli/options.h"

#include <algorithm>
#include <optional>

#include "cli/duration.h"

namespace lumo {

const char* const kUsageLine =
    "usage: lumo-scan [-i|--interface NAME[=ADDRESS]] [-f|--format table|csv|tsv|json|prometheus] "
    "[--output FILE] [--no-names] [--history|--no-history] [--log FILE] "
    "[--watch[=INTERVAL] [--grace=DURATION] [--exec PROGRAM] [--watch-id NAME]] | "
    "--import FILE [--dry-run] [--replace] [--history|--no-history] [--log FILE] | "
    "--list-interfaces | -h|--help | -V|--version";

namespace {

std::optional<OutputFormat> formatNamed(const std::string& name) {
    if (name == "table") {
        return OutputFormat::Table;
    }
    if (name == "csv") {
        return OutputFormat::Csv;
    }
    if (name == "tsv") {
        return OutputFormat::Tsv;
    }
    if (name == "json") {
        return OutputFormat::Json;
    }
    if (name == "prometheus") {
        return OutputFormat::Prometheus;
    }
    return std::nullopt;
}

ParsedOptions failed(std::string error) {
    return {{}, std::move(error)};
}

// Takes an option's value into options; returns the usage error, empty when taken.
using TakeOption = std::string (*)(ScanOptions& options, const std::string& value);

std::string takeInterface(ScanOptions& options, const std::string& value) {
    const auto equals = value.find('=');
    options.interfaceName = value.substr(0, equals);
    options.interfaceAddress = equals == std::string::npos ? "" : value.substr(equals + 1);
    const bool empty =
        options.interfaceName.empty() || (equals != std::string::npos && options.interfaceAddress.empty());
    return empty ? "empty interface: " + value : std::string();
}

std::string takeFormat(ScanOptions& options, const std::string& value) {
    options.format = formatNamed(value);
    return options.format ? std::string()
                          : "unknown format: " + value + " (table, csv, tsv, json or prometheus)";
}

std::string takeLog(ScanOptions& options, const std::string& value) {
    options.logPath = value;
    return value.empty() ? "empty log file name" : std::string();
}

std::string takeOutput(ScanOptions& options, const std::string& value) {
    options.outputPath = value;
    return value.empty() ? "empty output file name" : std::string();
}

std::string takeWatch(ScanOptions& options, const std::string& value) {
    options.watchInterval = value.empty() ? std::optional(kDefaultWatchInterval) : parseDuration(value);
    if (!options.watchInterval) {
        return "bad interval: " + value + " (30s, 5m, 1h)";
    }
    return *options.watchInterval < kShortestWatchInterval ? "interval shorter than 10s: " + value
                                                           : std::string();
}

std::string takeGrace(ScanOptions& options, const std::string& value) {
    options.grace = parseDuration(value);
    return options.grace ? std::string() : "bad grace: " + value + " (0, 90, 30s, 5m, 1h)";
}

std::string takeHook(ScanOptions& options, const std::string& value) {
    options.hookProgram = value;
    return value.empty() ? "empty program name" : std::string();
}

std::string takeWatchId(ScanOptions& options, const std::string& value) {
    options.watchId = value;
    return value.empty() ? "empty watch id" : std::string();
}

std::string takeImport(ScanOptions& options, const std::string& value) {
    options.importPath = value;
    return value.empty() ? "empty import file name" : std::string();
}

// What --watch and its companions allow, once every option is read.
std::string watchError(const ScanOptions& options) {
    if (!options.watchInterval) {
        return options.grace                  ? "--grace needs --watch"
               : !options.hookProgram.empty() ? "--exec needs --watch"
               : !options.watchId.empty()     ? "--watch-id needs --watch"
                                              : std::string();
    }
    return options.history == HistoryUse::Never ? "--watch keeps the history: not with --no-history"
                                                : std::string();
}

std::string useHistory(ScanOptions& options, HistoryUse use) {
    if (options.history != HistoryUse::IfPresent) {
        return "--history and --no-history exclude each other";
    }
    options.history = use;
    return {};
}

// What an option that is no action goes with.
enum class Tunes { Scan, Import, Both };

struct OptionRule {
    const char* shortName;  // "-i", or nullptr
    const char* longName;   // "--interface"
    bool takesValue;
    // The options that stand alone say what is to be done (--import with its value); the others
    // tune a scan or an import.
    std::optional<ScanOptions::Action> action;
    TakeOption take;
    bool valueOptional = false;  // given only as --option=VALUE, as getopt's optional arguments
    Tunes tunes = Tunes::Scan;
};

const OptionRule kRules[] = {
    {"-i", "--interface", true, std::nullopt, takeInterface},
    {"-f", "--format", true, std::nullopt, takeFormat},
    {nullptr, "--log", true, std::nullopt, takeLog, false, Tunes::Both},
    {nullptr, "--output", true, std::nullopt, takeOutput},
    {nullptr, "--no-names", false, std::nullopt,
     [](ScanOptions& options, const std::string&) { return (options.names = false, std::string()); }},
    {nullptr, "--history", false, std::nullopt,
     [](ScanOptions& options, const std::string&) { return useHistory(options, HistoryUse::Always); }, false,
     Tunes::Both},
    {nullptr, "--no-history", false, std::nullopt,
     [](ScanOptions& options, const std::string&) { return useHistory(options, HistoryUse::Never); }, false,
     Tunes::Both},
    {nullptr, "--list-interfaces", false, ScanOptions::Action::ListInterfaces, nullptr},
    {"-h", "--help", false, ScanOptions::Action::Help, nullptr},
    {"-V", "--version", false, ScanOptions::Action::Version, nullptr},
    {nullptr, "--watch", true, std::nullopt, takeWatch, true},
    {nullptr, "--grace", true, std::nullopt, takeGrace},
    {nullptr, "--exec", true, std::nullopt, takeHook},
    {nullptr, "--watch-id", true, std::nullopt, takeWatchId},
    {nullptr, "--import", true, ScanOptions::Action::Import, takeImport},
    {nullptr, "--dry-run", false, std::nullopt,
     [](ScanOptions& options, const std::string&) { return (options.dryRun = true, std::string()); }, false,
     Tunes::Import},
    {nullptr, "--replace", false, std::nullopt,
     [](ScanOptions& options, const std::string&) { return (options.replace = true, std::string()); }, false,
     Tunes::Import},
};

const OptionRule* ruleFor(const std::string& option) {
    for (const OptionRule& rule : kRules) {
        if ((rule.shortName != nullptr && option == rule.shortName) || option == rule.longName) {
            return &rule;
        }
    }
    return nullptr;
}

// An argument as the option it names and the value written into it: --interface=eth0, -ieth0.
struct WrittenOption {
    std::string option;
    std::optional<std::string> value;
    bool isLong = false;
};

WrittenOption writtenOption(const std::string& argument) {
    if (argument.rfind("--", 0) == 0 && argument.size() > 2) {
        const auto equals = argument.find('=');
        if (equals == std::string::npos) {
            return {argument, std::nullopt, true};
        }
        return {argument.substr(0, equals), argument.substr(equals + 1), true};
    }
    if (argument.size() > 2 && argument[0] == '-' && argument[1] != '-') {
        return {argument.substr(0, 2), argument.substr(2), false};
    }
    return {argument, std::nullopt, false};
}

// Whether the options given go together: an action stands alone, but for an import's own
// options and those it shares with a scan.
std::string combinationError(const std::vector<ScanOptions::Action>& actions,
                             const std::vector<Tunes>& tuning) {
    const auto tunes = [&](Tunes what) {
        return std::find(tuning.begin(), tuning.end(), what) != tuning.end();
    };
    const bool import = actions.size() == 1 && actions.front() == ScanOptions::Action::Import;
    if (actions.size() > 1 || (!actions.empty() && !import && !tuning.empty())) {
        return "--list-interfaces, --help and --version stand alone";
    }
    if (import && tunes(Tunes::Scan)) {
        return "--import takes only --dry-run, --replace, --history, --no-history and --log";
    }
    if (!import && tunes(Tunes::Import)) {
        return "--dry-run and --replace need --import";
    }
    return {};
}

}  // namespace

ParsedOptions parseScanOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    std::vector<ScanOptions::Action> actions;  // of the options that stand alone
    std::vector<Tunes> tuning;                 // what each other option given goes with
    std::vector<const OptionRule*> given;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (argument == "--") {
            if (at + 1 < arguments.size()) {
                return failed("unexpected argument: " + arguments[at + 1]);
            }
            break;
        }
        WrittenOption written = writtenOption(argument);
        const OptionRule* rule = ruleFor(written.option);
        if (rule == nullptr) {
            const bool looksLikeOne = !argument.empty() && argument[0] == '-' && argument != "-";
            return failed((looksLikeOne ? "unknown option: " : "unexpected argument: ") + argument);
        }
        if (std::find(given.begin(), given.end(), rule) != given.end()) {
            return failed(std::string("option ") + rule->longName + " given twice");
        }
        given.push_back(rule);
        if (rule->takesValue && !written.value && !rule->valueOptional) {
            if (at + 1 == arguments.size()) {
                return failed("option " + written.option + " needs a value");
            }
            written.value = arguments[++at];
        } else if (!rule->takesValue && written.value) {
            return failed(written.isLong ? "option " + written.option + " takes no value"
                                         : "unknown option: " + argument);
        }
        if (rule->action) {
            actions.push_back(*rule->action);
        } else {
            tuning.push_back(rule->tunes);
        }
        if (rule->take != nullptr) {
            if (const std::string error = rule->take(parsed.options, written.value.value_or(""));
                !error.empty()) {
                return failed(error);
            }
        }
    }
    if (const std::string error = combinationError(actions, tuning); !error.empty()) {
        return failed(error);
    }
    if (!parsed.options.outputPath.empty() && parsed.options.format != OutputFormat::Prometheus) {
        return failed("--output needs -f prometheus");
    }
    parsed.options.action = actions.empty() ? ScanOptions::Action::Scan : actions.front();
    if (const std::string error = watchError(parsed.options); !error.empty()) {
        return failed(error);
    }
    if (parsed.options.watchInterval) {
        parsed.options.history = HistoryUse::Always;  // a watch's events come from the history
    }
    return parsed;
}

std::string helpText() {
    return R"(Usage: lumo-scan [OPTION]...
Scan the /24 network of one of this computer's IPv4 interfaces, as the lumo window does: one
echo request to each of its 254 hosts at once, then the system's ARP table. Prints each device with
its IP and MAC address, whether it answered, its maker, its names and its remark.

  -i, --interface=NAME[=ADDRESS]  scan the network of interface NAME (its first IPv4 address,
                                    or ADDRESS of its addresses); default: the first interface
  -f, --format=FORMAT             table, csv, tsv, json or prometheus (the text format of
                                    node_exporter's textfile collector); default: table on a
                                    terminal, csv otherwise (json with --watch)
      --output=FILE               with -f prometheus: replace FILE whole, mode 0644, instead of
                                    writing to standard output; in a directory no other user can
                                    write to
      --no-names                  do not look up the devices' names (DNS, mDNS, NetBIOS)
      --history                   keep the device history, making lumo-history.sqlite3 if missing
      --no-history                neither read nor write the device history
      --log=FILE                  append the scan's log records to FILE; default: no log
      --watch[=INTERVAL]          scan again every INTERVAL (30s, 5m, 1h; default 5m, at least
                                    10s) until interrupted, keeping the history, and write one
                                    line per event: new, gone, back, moved, gateway, and of the
                                    watch itself paused, resumed, missed
      --grace=DURATION            with --watch: a device is gone only when last seen at least
                                    DURATION ago (a number of seconds, or 30s, 5m, 1h; 0 allowed);
                                    default 10m
      --exec=PROGRAM              with --watch: run PROGRAM (no shell) for each event, with the
                                    event in its environment: LUMO_EVENT, LUMO_TIME, LUMO_NETWORK,
                                    LUMO_IP, LUMO_MAC, LUMO_VENDOR, LUMO_NAME, LUMO_EARLIER_IP,
                                    LUMO_REASON, LUMO_KNOWN, LUMO_COUNT, LUMO_DROPPED
      --watch-id=NAME             with --watch: the name under which the watch keeps, in the
                                    history, where its next start picks up its events, so that
                                    two watches of one network with different ids each keep their
                                    own place; default: none, the place of every watch without one
      --import=FILE               scan nothing: take the devices FILE names (a MAC and a name
                                    each) as known, each name the remark of a device that has
                                    none, and print a verdict for each line; FILE is lumo's CSV
                                    or TSV export, any CSV, TSV or ;-separated table with a MAC
                                    and a name column (or those two alone), dnsmasq's leases or
                                    dhcp-host= lines, ISC dhcpd's leases or host declarations,
                                    or /etc/ethers
      --dry-run                   with --import: print the verdicts, write nothing
      --replace                   with --import: a name replaces a remark the device has
      --list-interfaces           print NAME<TAB>ADDRESS for each interface that can be scanned
  -h, --help                      display this help and exit
  -V, --version                   output version information and exit

The remarks come from device_remarks.json in the working directory. The device history,
lumo-history.sqlite3 in the same directory, is read and written when that file is already there or
--history is given; otherwise none is made. It is kept only in a directory no other user can write
to; elsewhere it is off, and one line on standard error says why.

With --watch, standard output carries the events alone, as JSON Lines (one object with event,
time, network, ip, mac, vendor, name and, for moved, earlier_ip), as csv or tsv rows under the
header "event time network ip mac vendor name earlier_ip reason known", or as a line for people.
paused says that the watched network is no longer behind the interface (another network answers
there, the interface's address is gone, or its default route changed), resumed that a scan found
it again: both with the gateway's ip and the mac it answered from, a reason, and known, how many
of the network's known devices answered. missed, after a restart, has count and since (the oldest)
of the events older than it catches up, in place of ip, mac, vendor and name; in csv and tsv its
reason says "12 events not told since 2026-12-17T14:05:03+01:00".

The program given to --exec is found on PATH (or given as a path), gets standard input from
/dev/null and its event in its environment only (LUMO_REASON and LUMO_KNOWN for paused and resumed,
LUMO_COUNT for missed, empty otherwise; LUMO_DROPPED, the events dropped since the last run
started); it runs 10 s at most, 4 at a time, and its output goes to the log. 256 runs wait, by
rank: gateway; paused, resumed and missed; gone and back of a device asked to be told of; moved;
the other gone and back; new. Past 256 the last are dropped, never one of the first three ranks.
SIGINT or SIGTERM ends the watch with status 0.

With --import, a device's MAC (aa:bb:cc:dd:ee:ff, AA-BB-CC-DD-EE-FF, aabb.ccdd.eeff or
aabbccddeeff) is kept as aa:bb:cc:dd:ee:ff; group and broadcast MACs are skipped, and so is a MAC
given twice with two names, on both lines. Where the history is kept, each device imported is
known to every network it holds, so that a watch does not call it new. Importing a file again
changes nothing.

Exit status:
  0  the scan ended with its list; with --import, the file was imported (lines skipped or not)
  1  the ARP table could not be read, or the list could not be written; with --import, the
     remark file or the history could not be written
  2  a usage error, or no usable IPv4 interface; with --import, the file could not be read or is
     in no format lumo knows
  3  no probe could be sent; the list is printed, without knowing who is online
)";
}

ChosenLabel chooseLabel(const Interfaces& interfaces, const ScanOptions& options) {
    if (options.interfaceName.empty()) {
        return {interfaces.names.front(), {}};
    }
    for (const std::string& label : interfaces.names) {
        if (interfaceOfLabel(label) == options.interfaceName &&
            (options.interfaceAddress.empty() || addressOfLabel(label) == options.interfaceAddress)) {
            return {label, {}};
        }
    }
    const bool known = std::any_of(
        interfaces.names.begin(), interfaces.names.end(),
        [&](const std::string& label) { return label.rfind(options.interfaceName + " (", 0) == 0; });
    return {{},
            known ? "interface " + options.interfaceName + " has no IPv4 address " + options.interfaceAddress
                  : "unknown interface: " + options.interfaceName};
}

}  // namespace lumo

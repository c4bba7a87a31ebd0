/*
 * Turns the argument list into ScanOptions, or into one usage error in the chosen language. Each
 * argument is split into its option and the value written with it, then matched to a row of
 * kRules. It is checked for repeats and for how its value is given, and then handed to the row's
 * take function, which stores the value and may reject it. The first error ends parsing. Once
 * every argument is read, the cross-option rules run in order: the stand-alone and import
 * combinations, --output with prometheus, then the companions of --watch; a watch then forces the
 * history on. chooseLabel later resolves -i against the interfaces found.
 */
#include "cli/options.h"

#include <algorithm>
#include <optional>

#include "cli/duration.h"
#include "cli/messages.h"
#include "text/terminal.h"

namespace lumo {

namespace {

// Names must match exactly, so "JSON" or "Csv" are unknown.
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

// The options stay default-constructed next to the error.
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
    return empty ? say(Message::EmptyInterface, {value}) : std::string();
}

std::string takeFormat(ScanOptions& options, const std::string& value) {
    // An unknown name leaves format empty, and the error returned ends parsing.
    options.format = formatNamed(value);
    return options.format ? std::string() : say(Message::UnknownFormat, {value});
}

std::string takeLog(ScanOptions& options, const std::string& value) {
    options.logPath = value;
    return value.empty() ? say(Message::EmptyLogName) : std::string();
}

std::string takeOutput(ScanOptions& options, const std::string& value) {
    options.outputPath = value;
    return value.empty() ? say(Message::EmptyOutputName) : std::string();
}

std::string takeWatch(ScanOptions& options, const std::string& value) {
    // An empty value comes from a bare --watch (via value_or("")) or from "--watch=", and both
    // take the default interval. Anything else must parse as a duration of at least
    // kShortestWatchInterval.
    options.watchInterval = value.empty() ? std::optional(kDefaultWatchInterval) : parseDuration(value);
    if (!options.watchInterval) {
        return say(Message::BadInterval, {value});
    }
    return *options.watchInterval < kShortestWatchInterval ? say(Message::IntervalTooShort, {value})
                                                           : std::string();
}

std::string takeGrace(ScanOptions& options, const std::string& value) {
    // Setting grace at all, even to zero, is what watchError later checks for.
    options.grace = parseDuration(value);
    return options.grace ? std::string() : say(Message::BadGrace, {value});
}

std::string takeHook(ScanOptions& options, const std::string& value) {
    options.hookProgram = value;
    return value.empty() ? say(Message::EmptyProgram) : std::string();
}

std::string takeWatchId(ScanOptions& options, const std::string& value) {
    options.watchId = value;
    return value.empty() ? say(Message::EmptyWatchId) : std::string();
}

std::string takeImport(ScanOptions& options, const std::string& value) {
    options.importPath = value;
    return value.empty() ? say(Message::EmptyImportName) : std::string();
}

// What --watch and its companions allow, once every option is read.
std::string watchError(const ScanOptions& options) {
    // Without --watch, the companions are tested in the order grace, exec, watch-id, so only the
    // first one found is named in the error.
    if (!options.watchInterval) {
        return options.grace                  ? say(Message::NeedsWatch, {"--grace"})
               : !options.hookProgram.empty() ? say(Message::NeedsWatch, {"--exec"})
               : !options.watchId.empty()     ? say(Message::NeedsWatch, {"--watch-id"})
                                              : std::string();
    }
    // A watch with --no-history is refused here. Any other history setting is fine, because
    // parseScanOptions forces Always afterwards.
    return options.history == HistoryUse::Never ? say(Message::WatchWithoutHistory) : std::string();
}

// Each of --history and --no-history is accepted once, so when the second one arrives it finds the
// field already changed by the first and is refused, in either order.
std::string useHistory(ScanOptions& options, HistoryUse use) {
    if (options.history != HistoryUse::IfPresent) {
        return say(Message::HistoryExcludesNoHistory);
    }
    options.history = use;
    return {};
}

// What an option that is no action goes with.
enum class Tunes { Scan, Import, Both };

// One option's row. Rows whose only effect is an action (--list-interfaces, --help, --version)
// have no take function.
struct OptionRule {
    const char* shortName;  // "-i", or nullptr
    const char* longName;   // "--interface"
    bool takesValue;
    // The options that stand alone say what is to be done (--import with its value); the others
    // tune a scan or an import.
    std::optional<ScanOptions::Action> action;
    TakeOption take;
    // Only --watch has this set. A bare --watch takes the default, and "--watch 30s" is refused by
    // takeValue.
    bool valueOptional = false;  // given only as --option=VALUE, as getopt's optional arguments
    Tunes tunes = Tunes::Scan;
};

// The lambdas capture nothing, so they convert to the TakeOption function pointer. Each short and
// long name appears in one row, and ruleFor returns that row.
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

// An exact match on either name, with no abbreviations: "--inter" is unknown. The row's address
// also serves as its identity in the repeat check.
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

// "--format=csv" gives ("--format", "csv", long), "--no-names" gives no value, and "-fcsv" gives
// ("-f", "csv", short). Short flags cannot be bundled: "-hV" becomes "-h" with value "V", and
// takeValue then rejects it. A lone "-" comes back whole with no value.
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

// A word after an option whose value is optional, as in "--watch 30s", was meant as its value:
// getopt takes one only after '=', and lumo-scan takes no argument of its own.
bool isWordAfterOption(const std::string& next) {
    // An empty argument, or one that starts with '-', is read as the next option and not as a
    // value.
    return !next.empty() && next[0] != '-';
}

// The interfaces a scan can start from, each once, as a list for people.
std::string scannableInterfaces(const Interfaces& interfaces) {
    // One interface may have several labels, one per address. Duplicates are dropped, keeping the
    // order in which names were first seen.
    std::vector<std::string> names;
    for (const std::string& label : interfaces.names) {
        const std::string name = terminalText(interfaceOfLabel(label));
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    return listOf(names);
}

// Whether the options given go together: an action stands alone, but for an import's own
// options and those it shares with a scan.
std::string combinationError(const std::vector<ScanOptions::Action>& actions,
                             const std::vector<Tunes>& tuning) {
    const auto tunes = [&](Tunes what) {
        return std::find(tuning.begin(), tuning.end(), what) != tuning.end();
    };
    // An import counts only when it is the sole action.
    const bool import = actions.size() == 1 && actions.front() == ScanOptions::Action::Import;
    // Two actions, such as --help with --version or --import with --help, are refused, and so is a
    // non-import action with any other option ("--help -f csv"). --import with --log passes,
    // because --log tunes both.
    if (actions.size() > 1 || (!actions.empty() && !import && !tuning.empty())) {
        return say(Message::StandAlone);
    }
    if (import && tunes(Tunes::Scan)) {
        return say(Message::ImportTakesOnly);
    }
    if (!import && tunes(Tunes::Import)) {
        return say(Message::NeedsImport);
    }
    return {};
}

// The value of the option written at arguments[at], from the next argument where it takes one
// there; why not, as a usage error.
std::string takeValue(const OptionRule& rule, WrittenOption& written,
                      const std::vector<std::string>& arguments, std::size_t& at) {
    // A required value that was not written into the argument takes the next argument whatever it
    // looks like: "-i --format" makes "--format" the interface name. The index advances, so the
    // loop skips that argument.
    if (rule.takesValue && !written.value && !rule.valueOptional) {
        if (at + 1 == arguments.size()) {
            return say(Message::NeedsValue, {written.option});
        }
        written.value = arguments[++at];
    } else if (rule.valueOptional && !written.value && at + 1 < arguments.size() &&
               isWordAfterOption(arguments[at + 1])) {
        // Only --watch has an optional value. "--watch 30s" gives "--watch takes its interval
        // after '=': --watch=30s".
        return say(Message::IntervalAfterEquals, {written.option, arguments[at + 1]});
    } else if (!rule.takesValue && written.value) {
        // "--no-names=x" says the option takes no value. A short flag with text after it, such as
        // "-hV", is reported as an unknown option under the whole argument.
        return written.isLong ? say(Message::TakesNoValue, {written.option})
                              : say(Message::UnknownOption, {arguments[at]});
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
        // lumo-scan takes no argument of its own, so anything after "--" is an error, and a
        // trailing "--" just ends parsing.
        if (argument == "--") {
            if (at + 1 < arguments.size()) {
                return failed(say(Message::UnexpectedArgument, {arguments[at + 1]}));
            }
            break;
        }
        WrittenOption written = writtenOption(argument);
        const OptionRule* rule = ruleFor(written.option);
        if (rule == nullptr) {
            // "-" and words that do not start with '-' are unexpected arguments, while "-x" is an
            // unknown option.
            const bool looksLikeOne = !argument.empty() && argument[0] == '-' && argument != "-";
            return failed(
                say(looksLikeOne ? Message::UnknownOption : Message::UnexpectedArgument, {argument}));
        }
        // "-i eth0 --interface eth1" hits the same row and is reported under the long name,
        // whichever form was written.
        if (std::find(given.begin(), given.end(), rule) != given.end()) {
            return failed(say(Message::GivenTwice, {rule->longName}));
        }
        given.push_back(rule);
        // May advance at past the value it consumed.
        if (const std::string error = takeValue(*rule, written, arguments, at); !error.empty()) {
            return failed(error);
        }
        // The action or tuning is recorded before take validates the value, but a failing take
        // returns before this matters.
        if (rule->action) {
            actions.push_back(*rule->action);
        } else {
            tuning.push_back(rule->tunes);
        }
        if (rule->take != nullptr) {
            // A missing value reaches take as "", which takeWatch reads as the default interval.
            if (const std::string error = rule->take(parsed.options, written.value.value_or(""));
                !error.empty()) {
                return failed(error);
            }
        }
    }
    if (const std::string error = combinationError(actions, tuning); !error.empty()) {
        return failed(error);
    }
    // An unset format is also not Prometheus, so --output without -f fails here.
    if (!parsed.options.outputPath.empty() && parsed.options.format != OutputFormat::Prometheus) {
        return failed(say(Message::OutputNeedsPrometheus));
    }
    // combinationError has already allowed at most one action, so front() is that action.
    parsed.options.action = actions.empty() ? ScanOptions::Action::Scan : actions.front();
    if (const std::string error = watchError(parsed.options); !error.empty()) {
        return failed(error);
    }
    // Runs after watchError, which has already refused Never. A watch without --history therefore
    // still records.
    if (parsed.options.watchInterval) {
        parsed.options.history = HistoryUse::Always;  // a watch's events come from the history
    }
    return parsed;
}

// With no -i, the first label is chosen, so interfaces.names must not be empty. Otherwise a label
// matches by interface name and, when an address was given, by address too.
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
    // This point is reached with matching labels only if an address was given and none of them has
    // it, because with no address the first loop returns on the first name match.
    std::vector<std::string> itsAddresses;
    for (const std::string& label : interfaces.names) {
        if (interfaceOfLabel(label) == options.interfaceName) {
            itsAddresses.push_back(addressOfLabel(label));
        }
    }
    if (!itsAddresses.empty()) {
        return {{},
                say(Message::NoSuchAddress,
                    {options.interfaceName, options.interfaceAddress, listOf(itsAddresses)})};
    }
    // A name the interfaces do not know is called loopback when it is listed there. Both messages
    // then list the interfaces that can be scanned.
    const bool loopback = std::find(interfaces.loopback.begin(), interfaces.loopback.end(),
                                    options.interfaceName) != interfaces.loopback.end();
    return {{},
            say(loopback ? Message::LoopbackNotScanned : Message::UnknownInterface,
                {options.interfaceName, scannableInterfaces(interfaces)})};
}

}  // namespace lumo

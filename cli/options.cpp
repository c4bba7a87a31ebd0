#include "cli/options.h"

#include <algorithm>
#include <optional>

#include "cli/duration.h"

namespace lumo {

const char* const kUsageLine =
    "usage: lumo-scan [-i|--interface NAME[=ADDRESS]] [-f|--format table|csv|tsv|json|prometheus] "
    "[--output FILE] [--no-names] [--history|--no-history] [--log FILE] "
    "[--watch[=INTERVAL] [--grace=DURATION] [--exec PROGRAM] [--watch-id NAME]] | --list-interfaces | "
    "-h|--help | -V|--version";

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

struct OptionRule {
    const char* shortName;  // "-i", or nullptr
    const char* longName;   // "--interface"
    bool takesValue;
    // The options that stand alone say what is to be done; the others tune a scan.
    std::optional<ScanOptions::Action> action;
    TakeOption take;
    bool valueOptional = false;  // given only as --option=VALUE, as getopt's optional arguments
};

const OptionRule kRules[] = {
    {"-i", "--interface", true, std::nullopt, takeInterface},
    {"-f", "--format", true, std::nullopt, takeFormat},
    {nullptr, "--log", true, std::nullopt, takeLog},
    {nullptr, "--output", true, std::nullopt, takeOutput},
    {nullptr, "--no-names", false, std::nullopt,
     [](ScanOptions& options, const std::string&) { return (options.names = false, std::string()); }},
    {nullptr, "--history", false, std::nullopt,
     [](ScanOptions& options, const std::string&) { return useHistory(options, HistoryUse::Always); }},
    {nullptr, "--no-history", false, std::nullopt,
     [](ScanOptions& options, const std::string&) { return useHistory(options, HistoryUse::Never); }},
    {nullptr, "--list-interfaces", false, ScanOptions::Action::ListInterfaces, nullptr},
    {"-h", "--help", false, ScanOptions::Action::Help, nullptr},
    {"-V", "--version", false, ScanOptions::Action::Version, nullptr},
    {nullptr, "--watch", true, std::nullopt, takeWatch, true},
    {nullptr, "--grace", true, std::nullopt, takeGrace},
    {nullptr, "--exec", true, std::nullopt, takeHook},
    {nullptr, "--watch-id", true, std::nullopt, takeWatchId},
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

}  // namespace

ParsedOptions parseScanOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    std::vector<ScanOptions::Action> actions;  // of the options that stand alone
    bool scanOption = false;                   // one that only a scan takes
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
        } else if (const std::string error = rule->take(parsed.options, written.value.value_or(""));
                   !error.empty()) {
            return failed(error);
        } else {
            scanOption = true;
        }
    }
    if (actions.size() > 1 || (!actions.empty() && scanOption)) {
        return failed("--list-interfaces, --help and --version stand alone");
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

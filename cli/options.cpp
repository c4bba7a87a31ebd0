#include "cli/options.h"

#include <algorithm>

namespace lumo {

const char* const kUsageLine =
    "usage: lumo-scan [-i|--interface NAME[=ADDRESS]] [-f|--format table|csv|json] [--no-names] "
    "[--no-history] [--log FILE] | --list-interfaces | --help | --version";

namespace {

std::optional<OutputFormat> formatNamed(const std::string& name) {
    if (name == "table") {
        return OutputFormat::Table;
    }
    if (name == "csv") {
        return OutputFormat::Csv;
    }
    if (name == "json") {
        return OutputFormat::Json;
    }
    return std::nullopt;
}

ParsedOptions failed(std::string error) {
    return {{}, std::move(error)};
}

}  // namespace

ParsedOptions parseScanOptions(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    ScanOptions& options = parsed.options;
    bool listInterfaces = false;
    bool help = false;
    bool version = false;
    bool scanOption = false;  // one that only a scan takes
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        std::string option = argument;
        std::optional<std::string> value;
        if (argument.rfind("--", 0) == 0 && argument.size() > 2) {
            if (const auto equals = argument.find('='); equals != std::string::npos) {
                option = argument.substr(0, equals);
                value = argument.substr(equals + 1);
            }
        } else if (argument.size() > 2 && argument[0] == '-' && argument[1] != '-') {
            option = argument.substr(0, 2);  // -iNAME, -fcsv
            value = argument.substr(2);
        }
        const bool takesValue = option == "-i" || option == "--interface" || option == "-f" ||
                                option == "--format" || option == "--log";
        if (takesValue && !value) {
            if (at + 1 == arguments.size()) {
                return failed("option " + option + " needs a value");
            }
            value = arguments[++at];
        } else if (!takesValue && value && argument.rfind("--", 0) == 0) {
            return failed("option " + option + " takes no value");
        }
        if (option == "-i" || option == "--interface") {
            const auto equals = value->find('=');
            options.interfaceName = value->substr(0, equals);
            options.interfaceAddress = equals == std::string::npos ? "" : value->substr(equals + 1);
            if (options.interfaceName.empty() ||
                (equals != std::string::npos && options.interfaceAddress.empty())) {
                return failed("empty interface: " + *value);
            }
            scanOption = true;
        } else if (option == "-f" || option == "--format") {
            options.format = formatNamed(*value);
            if (!options.format) {
                return failed("unknown format: " + *value + " (table, csv or json)");
            }
            scanOption = true;
        } else if (option == "--log") {
            if (value->empty()) {
                return failed("empty log file name");
            }
            options.logPath = *value;
            scanOption = true;
        } else if (option == "--no-names") {
            options.names = false;
            scanOption = true;
        } else if (option == "--no-history") {
            options.history = false;
            scanOption = true;
        } else if (option == "--list-interfaces") {
            listInterfaces = true;
        } else if (option == "--help") {
            help = true;
        } else if (option == "--version") {
            version = true;
        } else if (argument == "--") {
            if (at + 1 < arguments.size()) {
                return failed("unexpected argument: " + arguments[at + 1]);
            }
        } else if (!argument.empty() && argument[0] == '-' && argument != "-") {
            return failed("unknown option: " + argument);
        } else {
            return failed("unexpected argument: " + argument);
        }
    }
    if (static_cast<int>(listInterfaces) + static_cast<int>(help) + static_cast<int>(version) > 1 ||
        ((listInterfaces || help || version) && scanOption)) {
        return failed("--list-interfaces, --help and --version stand alone");
    }
    options.action = help             ? ScanOptions::Action::Help
                     : version        ? ScanOptions::Action::Version
                     : listInterfaces ? ScanOptions::Action::ListInterfaces
                                      : ScanOptions::Action::Scan;
    return parsed;
}

std::string helpText() {
    return R"(Usage: lumo-scan [OPTION]...
Scan the /24 network of one of this computer's IPv4 interfaces, as the lumo window does: one
echo request to each of its 254 hosts at once, then the system's ARP table. Prints each device with
its IP and MAC address, whether it answered, its maker, its names and its remark.

  -i, --interface=NAME[=ADDRESS]  scan the network of interface NAME (its first IPv4 address,
                                    or ADDRESS of its addresses); default: the first interface
  -f, --format=FORMAT             table, csv or json; default: table on a terminal, csv otherwise
      --no-names                  do not look up the devices' names (DNS, mDNS, NetBIOS)
      --no-history                neither read nor write the device history
      --log=FILE                  append the scan's log records to FILE; default: no log
      --list-interfaces           print NAME<TAB>ADDRESS for each interface that can be scanned
      --help                      display this help and exit
      --version                   output version information and exit

The remarks come from device_remarks.json and the history from lumo-history.sqlite3, both in the
working directory.

Exit status:
  0  the scan ended with its list
  1  the ARP table could not be read
  2  a usage error, or no usable IPv4 interface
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

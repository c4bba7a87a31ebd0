// lumo-scan's command line as its parser reads it: no process, no network.
#include "cli/options.h"

#include <gtest/gtest.h>

#include "cli/messages.h"
#include "tests/support/spokenin.h"

namespace lumo {
namespace {

// What a parse asks for, as one line: the action, then each setting that is not the default.
std::string described(const ScanOptions& options) {
    // These arrays are indexed by the enums' integer values, so their order must match the order
    // of the action and format enums. A mismatch shows up as a wrong word in the expected line.
    const char* const actions[] = {"scan", "list-interfaces", "help", "version", "import"};
    const char* const formats[] = {"table", "csv", "tsv", "json", "prometheus"};
    std::string line = actions[static_cast<int>(options.action)];
    if (!options.interfaceName.empty()) {
        line += " interface=" + options.interfaceName;
    }
    if (!options.interfaceAddress.empty()) {
        line += " address=" + options.interfaceAddress;
    }
    // The format is optional, and only an explicit one is shown, so no arguments give plain
    // "scan".
    if (options.format) {
        line += std::string(" format=") + formats[static_cast<int>(*options.format)];
    }
    if (!options.names) {
        line += " no-names";
    }
    // IfPresent is the default and is left out. The other two values print as "history" or
    // "no-history".
    if (options.history != HistoryUse::IfPresent) {
        line += options.history == HistoryUse::Always ? " history" : " no-history";
    }
    if (!options.logPath.empty()) {
        line += " log=" + options.logPath;
    }
    if (!options.outputPath.empty()) {
        line += " output=" + options.outputPath;
    }
    // Intervals are printed in whole seconds, so "--watch=5m" reads as "watch=300s".
    if (options.watchInterval) {
        line += " watch=" + std::to_string(options.watchInterval->count()) + "s";
    }
    if (options.grace) {
        line += " grace=" + std::to_string(options.grace->count()) + "s";
    }
    if (!options.hookProgram.empty()) {
        line += " exec=" + options.hookProgram;
    }
    if (!options.watchId.empty()) {
        line += " watch-id=" + options.watchId;
    }
    if (!options.importPath.empty()) {
        line += " file=" + options.importPath;
    }
    // dry-run and replace are always appended last, after file, whatever order they were given in.
    line += std::string(options.dryRun ? " dry-run" : "") + (options.replace ? " replace" : "");
    return line;
}

// Brackets show where each argument starts and ends, so an empty argument appears as "[]".
std::string shown(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        line += "[" + argument + "]";
    }
    return line;
}

TEST(ScanOptions, EachWayOfWritingAnOptionIsRead) {
    struct Case {
        std::vector<std::string> arguments;
        const char* options;
    };
    // "--watch" alone also turns on history, with 300 seconds as its interval. A bare number is
    // taken as seconds. --grace may come before --watch. A value such as "-f" or "--exec" after an
    // option that takes one is taken as the value, not as an option.
    const Case cases[] = {
        {{}, "scan"},
        {{"-h"}, "help"},
        {{"--help"}, "help"},
        {{"-V"}, "version"},
        {{"--version"}, "version"},
        {{"--list-interfaces"}, "list-interfaces"},
        {{"-f", "tsv"}, "scan format=tsv"},
        {{"-ftsv"}, "scan format=tsv"},
        {{"--format=tsv"}, "scan format=tsv"},
        {{"--format", "json"}, "scan format=json"},
        {{"-f", "csv"}, "scan format=csv"},
        {{"-f", "table"}, "scan format=table"},
        {{"-i", "eth0"}, "scan interface=eth0"},
        {{"-ieth0"}, "scan interface=eth0"},
        {{"--interface=eth0=198.51.100.1"}, "scan interface=eth0 address=198.51.100.1"},
        {{"--interface", "eth0=198.51.100.1"}, "scan interface=eth0 address=198.51.100.1"},
        {{"--history"}, "scan history"},
        {{"--no-history"}, "scan no-history"},
        {{"--no-names"}, "scan no-names"},
        {{"--log", "scan.log"}, "scan log=scan.log"},
        {{"--log=-f"}, "scan log=-f"},
        {{"-i", "-f"}, "scan interface=-f"},  // a value is taken as it is, as getopt takes it
        {{"-f", "prometheus"}, "scan format=prometheus"},
        {{"--output=lumo.prom", "-fprometheus"}, "scan format=prometheus output=lumo.prom"},
        {{"-f", "prometheus", "--output", "/var/lib/prometheus/node-exporter/lumo.prom"},
         "scan format=prometheus output=/var/lib/prometheus/node-exporter/lumo.prom"},
        {{"--"}, "scan"},
        {{"--watch"}, "scan history watch=300s"},
        {{"--watch=10s"}, "scan history watch=10s"},
        {{"--watch=90"}, "scan history watch=90s"},
        {{"--watch=5m"}, "scan history watch=300s"},
        {{"--watch=1h"}, "scan history watch=3600s"},
        {{"--watch", "--grace=0"}, "scan history watch=300s grace=0s"},
        {{"--watch", "--grace", "90"}, "scan history watch=300s grace=90s"},
        {{"--grace=15m", "--watch"}, "scan history watch=300s grace=900s"},
        {{"--watch", "--exec", "notify-me"}, "scan history watch=300s exec=notify-me"},
        {{"--watch", "--exec=/opt/hook --x"}, "scan history watch=300s exec=/opt/hook --x"},
        {{"--watch", "--history", "-f", "csv"}, "scan format=csv history watch=300s"},
        {{"--watch", "--watch-id", "upstairs"}, "scan history watch=300s watch-id=upstairs"},
        {{"--watch-id=lab 2", "--watch=1m", "--exec=tell-me"},
         "scan history watch=60s exec=tell-me watch-id=lab 2"},
        {{"--watch", "--watch-id=--exec"}, "scan history watch=300s watch-id=--exec"},  // a value as it is
        {{"-i", "wlan0", "-f", "tsv", "--no-names", "--history", "--log=x", "--"},
         "scan interface=wlan0 format=tsv no-names history log=x"},
        {{"--import", "leases"}, "import file=leases"},
        {{"--import=/etc/ethers", "--dry-run"}, "import file=/etc/ethers dry-run"},
        {{"--replace", "--import", "-", "--no-history", "--log", "import.log"},
         "import no-history log=import.log file=- replace"},
        {{"--history", "--import=devices.csv", "--replace", "--dry-run"},
         "import history file=devices.csv dry-run replace"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.arguments));
        const ParsedOptions parsed = parseScanOptions(c.arguments);
        // Every case must parse with no error, not just give the expected description.
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(described(parsed.options), c.options);
    }
}

TEST(ScanOptions, AUsageErrorSaysWhatIsWrong) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    // Short options cannot be bundled ("-hV" is unknown), and format names are case-sensitive
    // ("CSV"). The stand-alone error takes precedence over the --import rule. "--watch=0" is too
    // short, while "9999999999" and "9000h" are reported as bad intervals instead.
    const Case cases[] = {
        {{"-h", "-h"}, "option --help given twice"},
        {{"--help", "-h"}, "option --help given twice"},
        {{"-V", "--version"}, "option --version given twice"},
        {{"-i", "eth0", "--interface=eth1"}, "option --interface given twice"},
        {{"-f", "csv", "-fcsv"}, "option --format given twice"},
        {{"--no-names", "--no-names"}, "option --no-names given twice"},
        {{"--history", "--history"}, "option --history given twice"},
        {{"--no-history", "--no-history"}, "option --no-history given twice"},
        {{"--log=a", "--log", "b"}, "option --log given twice"},
        {{"--history", "--no-history"}, "--history and --no-history exclude each other"},
        {{"--no-history", "-f", "csv", "--history"}, "--history and --no-history exclude each other"},
        {{"-f", "xml"}, "unknown format: xml (table, csv, tsv, json or prometheus)"},
        {{"--format=CSV"}, "unknown format: CSV (table, csv, tsv, json or prometheus)"},
        {{"--output", "lumo.prom"}, "--output needs -f prometheus"},
        {{"-f", "json", "--output=lumo.prom"}, "--output needs -f prometheus"},
        {{"-f", "prometheus", "--output="}, "empty output file name"},
        {{"--output=a", "--output=b", "-f", "prometheus"}, "option --output given twice"},
        {{"-f"}, "option -f needs a value"},
        {{"--format"}, "option --format needs a value"},
        {{"-i"}, "option -i needs a value"},
        {{"-i", ""}, "empty interface: "},
        {{"--interface="}, "empty interface: "},
        {{"-i", "eth0="}, "empty interface: eth0="},
        {{"-i", "=198.51.100.1"}, "empty interface: =198.51.100.1"},
        {{"--log="}, "empty log file name"},
        {{"--history=yes"}, "option --history takes no value"},
        {{"--help=me"}, "option --help takes no value"},
        {{"-hV"}, "unknown option: -hV"},
        {{"-Vx"}, "unknown option: -Vx"},
        {{"--frobnicate"}, "unknown option: --frobnicate"},
        {{"-x"}, "unknown option: -x"},
        {{"--Help"}, "unknown option: --Help"},
        {{"stray"}, "unexpected argument: stray"},
        {{"-"}, "unexpected argument: -"},
        {{"--", "stray"}, "unexpected argument: stray"},
        {{"--", "--help"}, "unexpected argument: --help"},
        {{"-h", "-V"}, "--list-interfaces, --help and --version stand alone"},
        {{"--list-interfaces", "-f", "csv"}, "--list-interfaces, --help and --version stand alone"},
        {{"--no-names", "-h"}, "--list-interfaces, --help and --version stand alone"},
        {{"-V", "--history"}, "--list-interfaces, --help and --version stand alone"},
        {{"--watch", "--list-interfaces"}, "--list-interfaces, --help and --version stand alone"},
        {{"--watch", "5m"},
         "--watch takes its interval after '=': --watch=5m"},  // as getopt's optional values
        {{"--watch", "soon"}, "--watch takes its interval after '=': --watch=soon"},
        {{"--watch", "--no-names", "5m"}, "unexpected argument: 5m"},
        {{"--watch=9s"}, "interval shorter than 10s: 9s"},
        {{"--watch=0"}, "interval shorter than 10s: 0"},
        {{"--watch=5x"}, "bad interval: 5x (30s, 5m, 1h)"},
        {{"--watch=-5m"}, "bad interval: -5m (30s, 5m, 1h)"},
        {{"--watch=1.5m"}, "bad interval: 1.5m (30s, 5m, 1h)"},
        {{"--watch=5mm"}, "bad interval: 5mm (30s, 5m, 1h)"},
        {{"--watch=m"}, "bad interval: m (30s, 5m, 1h)"},
        {{"--watch=9999999999"}, "bad interval: 9999999999 (30s, 5m, 1h)"},
        {{"--watch=9000h"}, "bad interval: 9000h (30s, 5m, 1h)"},
        {{"--watch", "--watch=1m"}, "option --watch given twice"},
        {{"--watch", "--grace=soon"}, "bad grace: soon (0, 90, 30s, 5m, 1h)"},
        {{"--watch", "--grace"}, "option --grace needs a value"},
        {{"--watch", "--exec="}, "empty program name"},
        {{"--watch", "--exec"}, "option --exec needs a value"},
        {{"--grace=1m"}, "--grace needs --watch"},
        {{"--exec", "notify-me"}, "--exec needs --watch"},
        {{"--watch", "--watch-id="}, "empty watch id"},
        {{"--watch", "--watch-id"}, "option --watch-id needs a value"},
        {{"--watch", "--watch-id=a", "--watch-id", "b"}, "option --watch-id given twice"},
        {{"--watch-id", "upstairs"}, "--watch-id needs --watch"},
        {{"--watch-id=upstairs", "--history"}, "--watch-id needs --watch"},
        {{"--watch", "--no-history"}, "--watch keeps the history: not with --no-history"},
        {{"--no-history", "--watch=1m"}, "--watch keeps the history: not with --no-history"},
        {{"--import"}, "option --import needs a value"},
        {{"--import="}, "empty import file name"},
        {{"--import=a", "--import=b"}, "option --import given twice"},
        {{"--import=a", "-h"}, "--list-interfaces, --help and --version stand alone"},
        {{"--list-interfaces", "--import=a"}, "--list-interfaces, --help and --version stand alone"},
        {{"--import=a", "-f", "csv"},
         "--import takes only --dry-run, --replace, --history, --no-history and --log"},
        {{"--watch", "--import=a"},
         "--import takes only --dry-run, --replace, --history, --no-history and --log"},
        {{"-i", "eth0", "--import=a"},
         "--import takes only --dry-run, --replace, --history, --no-history and --log"},
        {{"--dry-run"}, "--dry-run and --replace need --import"},
        {{"-f", "csv", "--replace"}, "--dry-run and --replace need --import"},
        {{"--import=a", "--dry-run", "--dry-run"}, "option --dry-run given twice"},
        {{"--import=a", "--replace=yes"}, "option --replace takes no value"},
        {{"--import=a", "--history", "--no-history"}, "--history and --no-history exclude each other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.arguments));
        EXPECT_EQ(parseScanOptions(c.arguments).error, c.error);
    }
}

// Whether text names option as a word of its own: "--history" is not named by "--no-history".
bool names(const std::string& text, const std::string& option) {
    // A match counts only if it starts the text or follows a space, '[' or '|', and it ends the
    // text or is followed by one of " []|,=;\n". For example, "--history" inside "--no-history"
    // follows 'o', so it is skipped, and the search goes on one character later.
    for (std::size_t at = 0; (at = text.find(option, at)) != std::string::npos; ++at) {
        const std::size_t end = at + option.size();
        if ((at == 0 || std::string(" [|").find(text[at - 1]) != std::string::npos) &&
            (end == text.size() || std::string(" []|,=;\n").find(text[end]) != std::string::npos)) {
            return true;
        }
    }
    return false;
}

TEST(ScanOptions, TheHelpNamesEveryOptionInBothLanguages) {
    for (const Language language : {Language::English, Language::Chinese}) {
        const testing::SpokenIn spoken(language);
        // The help is built while the SpokenIn is in scope, so each language's help text is
        // checked on its own.
        const std::string help = helpText();
        for (const char* option :
             {"-i",        "--interface",  "-f",       "--format",  "tsv",        "--no-names",
              "--history", "--no-history", "--log",    "--output",  "prometheus", "--list-interfaces",
              "-h",        "--help",       "-V",       "--version", "--watch",    "--grace",
              "--exec",    "--watch-id",   "--import", "--dry-run", "--replace"}) {
            SCOPED_TRACE(std::string(option) + (language == Language::Chinese ? " (zh)" : " (en)"));
            EXPECT_TRUE(names(help, option));
        }
        // The check is run in both languages, so the Chinese help must list the exit statuses too.
        EXPECT_NE(help.find("  4  "), std::string::npos) << "every exit status";
    }
}

TEST(ScanOptions, TheInterfaceIsChosenAmongTheLabels) {
    Interfaces interfaces;
    // eth0 has two labels, one for each address, and its first label is the one for 198.51.100.1.
    interfaces.names = {"eth0 (198.51.100.1)", "eth0 (192.0.2.7)", "wlan0 (203.0.113.5)"};
    struct Case {
        std::string name;
        std::string address;
        const char* label;
        const char* error;
    };
    // An empty name picks the first label. A name with no address picks that interface's first
    // label. A name must match exactly, so "eth" finds nothing. Error lists give each interface
    // once, in label order.
    const Case cases[] = {
        {"", "", "eth0 (198.51.100.1)", ""},  // the first, as the window starts with
        {"eth0", "", "eth0 (198.51.100.1)", ""},
        {"eth0", "192.0.2.7", "eth0 (192.0.2.7)", ""},
        {"wlan0", "", "wlan0 (203.0.113.5)", ""},
        {"eth0", "203.0.113.5", "",
         "interface eth0 has no IPv4 address 203.0.113.5 (its addresses: 198.51.100.1, 192.0.2.7)"},
        {"wlan0", "198.51.100.1", "",
         "interface wlan0 has no IPv4 address 198.51.100.1 (its addresses: 203.0.113.5)"},
        {"eth", "", "", "unknown interface: eth (interfaces that can be scanned: eth0, wlan0)"},
        {"nosuch0", "", "", "unknown interface: nosuch0 (interfaces that can be scanned: eth0, wlan0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + "=" + c.address);
        ScanOptions options;
        options.interfaceName = c.name;
        options.interfaceAddress = c.address;
        const ChosenLabel chosen = chooseLabel(interfaces, options);
        // The label is empty exactly when an error is given, in each case listed.
        EXPECT_EQ(chosen.label, c.label);
        EXPECT_EQ(chosen.error, c.error);
    }
}

}  // namespace
}  // namespace lumo

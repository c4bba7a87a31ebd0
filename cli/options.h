// The command line of lumo-scan, and the interface label it names.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "discovery/interfaces.h"
#include "scan/watchintervals.h"

namespace lumo {

enum class OutputFormat { Table, Csv, Tsv, Json, Prometheus };

// Whether the working directory's device history is read and written.
enum class HistoryUse {
    IfPresent,  // only when lumo-history.sqlite3 is already there: a listing leaves no database behind
    Always,     // --history: made when missing
    Never,      // --no-history
};

struct ScanOptions {
    enum class Action { Scan, ListInterfaces, Help, Version, Import };
    Action action = Action::Scan;
    std::string interfaceName;           // empty: the first label, as the window starts with
    std::string interfaceAddress;        // empty: the interface's first label
    std::optional<OutputFormat> format;  // none: table on a terminal, csv otherwise
    bool names = true;
    HistoryUse history = HistoryUse::IfPresent;
    std::string logPath;  // empty: no log
    // --watch: a scan per interval until SIGINT or SIGTERM, writing what changed; none: one scan.
    std::optional<std::chrono::seconds> watchInterval;
    std::optional<std::chrono::seconds> grace;  // --grace; none: the events' default
    std::string hookProgram;                    // --exec: run for each event; empty: none
    std::string outputPath;                     // -f prometheus only; empty: standard output
    // --watch-id: the name under which a watch keeps, in the history, where its next start picks
    // up its events; empty: the place of every watch without one.
    std::string watchId;
    std::string importPath;  // --import: the file of known devices
    bool dryRun = false;     // --dry-run: the verdicts only, nothing written
    bool replace = false;    // --replace: a name replaces a remark there
};

struct ParsedOptions {
    ScanOptions options;
    std::string error;  // a usage error, in the chosen language; nothing is to be done then
};

// GNU-style: -i NAME, -iNAME, --interface NAME, --interface=NAME and the like; "--" ends the
// options. Each option may be given once. Takes the arguments after the program's name.
ParsedOptions parseScanOptions(const std::vector<std::string>& arguments);

struct ChosenLabel {
    std::string label;  // "eth0 (198.51.100.1)"
    // A usage error when the interface or address is not among the labels, naming those there are.
    std::string error;
};

// The label that options name among interfaces (which has at least one).
ChosenLabel chooseLabel(const Interfaces& interfaces, const ScanOptions& options);

}  // namespace lumo

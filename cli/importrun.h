// lumo-scan --import: a file of known devices taken in, each line's verdict printed.
#pragma once

#include "cli/options.h"

namespace lumo {

enum class ImportRunOutcome {
    Imported,       // or, with --dry-run, judged
    NotWritten,     // the remark file or the history refused the change
    Unusable,       // the file could not be read, or is in no format lumo knows
    HistoryUnkept,  // imported, but the history asked for is off: the devices are not marked known
};

// Prints a verdict for each line of options.importPath and a summary on standard output; unless
// options.dryRun, writes the remarks and, where options.history has the history kept, marks the
// devices known there. Says on standard error what failed.
ImportRunOutcome runImport(const ScanOptions& options);

}  // namespace lumo

#include "cli/importrun.h"

#include <cstdio>

#include "cli/outputfile.h"
#include "cli/scanrun.h"
#include "history/history.h"
#include "import/importplan.h"
#include "import/importreport.h"
#include "store/remarkfile.h"
#include "text/terminal.h"

namespace lumo {
namespace {

void sayError(const std::string& text) {
    std::fprintf(stderr, "lumo-scan: %s\n", terminalText(text).c_str());
}

// Marks the plan's devices known where the history is kept; false when that failed.
bool markKnownInHistory(const ScanOptions& options, const ImportPlan& plan) {
    const std::vector<std::string> macs = importedMacs(plan);
    if (macs.empty() || !keepsHistory(options.history)) {
        return true;
    }
    History history;
    if (!history.isOn()) {
        sayError("history off: " + history.offReason());
        return true;  // as for a scan: the rest is done without it
    }
    if (!history.markKnown(macs)) {
        sayError("history not written/设备历史未写入: " + std::string(kHistoryFileName));
        return false;
    }
    return true;
}

}  // namespace

ImportRunOutcome runImport(const ScanOptions& options) {
    const ParsedImport parsed = readImport(options.importPath);
    if (parsed.problem == ParsedImport::Problem::Unreadable) {
        sayError("--import: " + options.importPath + ": " + parsed.error);
        return ImportRunOutcome::Unusable;
    }
    if (parsed.problem == ParsedImport::Problem::UnknownFormat) {
        sayError("--import: " + options.importPath + ": no known format of devices/不是已知的设备文件格式");
        return ImportRunOutcome::Unusable;
    }
    RemarkMap remarks = loadRemarks();
    const ImportPlan plan = planImport(parsed, remarks, options.replace);
    ImportRunOutcome outcome = ImportRunOutcome::Imported;
    if (!options.dryRun) {
        if (const std::string error = saveImportedRemarks(plan, remarks); !error.empty()) {
            sayError("remarks not saved/备注未保存: " + std::string(kRemarkFileName) + ": " + error);
            outcome = ImportRunOutcome::NotWritten;
        } else if (!markKnownInHistory(options, plan)) {
            outcome = ImportRunOutcome::NotWritten;
        }
    }
    std::string text;
    for (const ImportVerdict& verdict : plan.verdicts) {
        text += terminalText(verdictText(verdict)) + '\n';
    }
    text += terminalText(options.importPath + " — " + summaryText(plan)) +
            (options.dryRun ? "; dry run, nothing written/试运行，未写入\n" : "\n");
    if (!writeStandardOutput(text)) {
        return ImportRunOutcome::NotWritten;
    }
    return outcome;
}

}  // namespace lumo

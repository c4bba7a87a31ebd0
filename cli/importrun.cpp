/*
 * Runs --import: reads and parses the file, plans the remark changes against the loaded remark
 * file, writes them unless it is a dry run, then marks the imported MACs known in the history, and
 * prints one verdict line per plan entry with a summary. The history is touched only after the
 * remarks were saved, so a failed remark write leaves it as it was. Each failure is said on
 * standard error and becomes an ImportRunOutcome, and a failed write of standard output turns any
 * outcome into NotWritten.
 */
#include "cli/importrun.h"

#include "cli/messages.h"
#include "cli/notices.h"
#include "cli/outputfile.h"
#include "cli/scanrun.h"
#include "history/history.h"
#include "import/importplan.h"
#include "import/importreport.h"
#include "store/remarkfile.h"
#include "text/terminal.h"

namespace lumo {
namespace {

// Text from the file or an error passes through terminalText before reaching the terminal.
void sayError(const std::string& text) {
    tellOnStandardError(terminalText(text));
}

// Marks the plan's devices known where the history is kept: NotWritten when that failed,
// HistoryUnkept when the history asked for is off.
ImportRunOutcome markKnownInHistory(const ScanOptions& options, const ImportPlan& plan) {
    const std::vector<std::string> macs = importedMacs(plan);
    // With no MAC imported, or a history use that keeps none, the history is never opened.
    if (macs.empty() || !keepsHistory(options.history)) {
        return ImportRunOutcome::Imported;
    }
    History history;
    if (!history.isOn()) {
        sayError(historyOffMessage(history.offReason()));
        // As for a scan: the rest is done without it.
        return options.history == HistoryUse::Always ? ImportRunOutcome::HistoryUnkept
                                                     : ImportRunOutcome::Imported;
    }
    if (!history.markKnown(macs)) {
        sayError(say(Message::HistoryNotWritten, {kHistoryFileName}));
        return ImportRunOutcome::NotWritten;
    }
    return ImportRunOutcome::Imported;
}

}  // namespace

ImportRunOutcome runImport(const ScanOptions& options) {
    const ParsedImport parsed = readImport(options.importPath);
    if (parsed.problem == ParsedImport::Problem::Unreadable) {
        sayError(say(Message::ImportUnreadable, {options.importPath, parsed.error}));
        return ImportRunOutcome::Unusable;
    }
    if (parsed.problem == ParsedImport::Problem::UnknownFormat) {
        sayError(say(Message::ImportUnknownFormat, {options.importPath}));
        return ImportRunOutcome::Unusable;
    }
    RemarkMap remarks = loadRemarks();
    const ImportPlan plan = planImport(parsed, remarks, options.replace);
    ImportRunOutcome outcome = ImportRunOutcome::Imported;
    if (!options.dryRun) {
        // remarks was changed by nothing but the plan, which saveImportedRemarks applies before
        // writing the file.
        if (const std::string error = saveImportedRemarks(plan, remarks); !error.empty()) {
            sayError(say(Message::RemarksNotSaved, {kRemarkFileName, error}));
            outcome = ImportRunOutcome::NotWritten;
        } else {
            outcome = markKnownInHistory(options, plan);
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

// What an import of known devices does, line by line, before anything is written; and the writing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "import/importformat.h"
#include "store/remarkfile.h"
#include "store/remarkmap.h"

namespace lumo {

struct ImportVerdict {
    enum class Kind { Added, Changed, Unchanged, Skipped };
    Kind kind = Kind::Skipped;
    std::size_t line = 0;
    std::string mac;     // in lumo's form; as written where it is none (NotMac)
    std::string name;    // cleaned as lumo keeps names; empty for most skips
    std::string remark;  // the device's remark before: Changed and Unchanged (the name when equal)
    SkipReason reason = SkipReason::None;  // Skipped
    std::size_t otherLine = 0;             // Superseded, Conflict, Repeat
};

struct ImportPlan {
    ImportFormat format = ImportFormat::Csv;
    std::vector<ImportVerdict> verdicts;  // in line order, one for each device line at least

    std::size_t count(ImportVerdict::Kind kind) const;
    // Whether saveImportedRemarks would write anything.
    bool changesRemarks() const;
};

// Decides each record of parsed against remarks (the map as the window or the file holds it).
// A name becomes the remark of a device that has none (Added); of one that has another only with
// replace (Changed), else it stays (Unchanged, remark then differs from name). A MAC given twice
// with one name stands once (the later lines are a Repeat); with two names, every line of it is a
// Conflict and skipped: which one the user meant is not lumo's to guess.
ImportPlan planImport(const ParsedImport& parsed, const RemarkMap& remarks, bool replace);

// The MACs the plan imports (added, changed or unchanged), each once: those to mark known.
std::vector<std::string> importedMacs(const ImportPlan& plan);

// Writes the names the plan adds or changes as the window saves a remark (updateRemarks), each
// only where the device's remark is still the one the plan saw, so that a remark another lumo has
// saved since stays. Nothing is written when the plan changes nothing. The error, empty on success.
std::string saveImportedRemarks(const ImportPlan& plan, RemarkMap& remarks,
                                const std::string& path = kRemarkFileName);

}  // namespace lumo

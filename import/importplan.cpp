/*
 * Turns the records a reader parsed into a plan of verdicts, then writes that plan into the
 * remarks. planImport first judges each record alone: it checks the MAC, rejects group MACs and
 * cleans the name. It then sorts the verdicts by line, marks repeats and conflicts among lines
 * that share a MAC, and compares each verdict that is still standing with the current remarks to
 * choose Added, Changed or Unchanged. importedMacs and saveImportedRemarks only read a finished
 * plan. saveImportedRemarks checks each remark again inside updateRemarks before it writes.
 */
#include "import/importplan.h"

#include <algorithm>
#include <map>
#include <optional>

#include "discovery/address.h"
#include "identity/mac.h"
#include "identity/names.h"
#include "text/utf8.h"

namespace lumo {
namespace {

using Kind = ImportVerdict::Kind;

ImportVerdict skipped(std::size_t line, SkipReason reason, std::string mac = {}) {
    ImportVerdict verdict;
    verdict.line = line;
    verdict.reason = reason;
    verdict.mac = std::move(mac);
    return verdict;
}

// The name as lumo keeps it, or why there is none.
SkipReason cleanName(const ImportRecord& record, std::string& name) {
    // A verbatim name keeps its edge white space. Any other name is trimmed before cleaning and
    // again after, so the kept name never starts or ends with white space.
    const std::string_view given = record.verbatim ? std::string_view(record.name) : trimSpace(record.name);
    name = cleanNameFromFile(given);
    if (!record.verbatim) {
        name = std::string(trimSpace(name));
    }
    if (!name.empty()) {
        return parseIpv4(name) ? SkipReason::NameIsAddress : SkipReason::None;
    }
    // The reason for an empty result is taken from the given text, checked in order: bad UTF-8
    // wins over length, so an invalid 300-byte name reports NameNotUtf8.
    return !isValidUtf8(given)            ? SkipReason::NameNotUtf8
           : given.size() > kMaxNameBytes ? SkipReason::NameTooLong
                                          : SkipReason::NoName;
}

// A record on its own: its MAC in lumo's form and its clean name, or why it is skipped.
ImportVerdict judge(const ImportRecord& record) {
    // A reader's own skip, such as Superseded, passes through with the line it points to.
    if (record.skip != SkipReason::None) {
        ImportVerdict verdict = skipped(record.line, record.skip);
        verdict.otherLine = record.otherLine;
        return verdict;
    }
    const std::optional<std::uint64_t> bits = parseAnyMac(trimSpace(record.mac));
    if (!bits) {
        // The MAC is kept as written, untrimmed, so that the report can show the text that failed.
        return skipped(record.line, SkipReason::NotMac, record.mac);
    }
    if (isGroupMac(*bits)) {
        return skipped(record.line, SkipReason::GroupMac, macText(*bits));
    }
    ImportVerdict verdict;
    verdict.line = record.line;
    verdict.mac = macText(*bits);
    verdict.reason = cleanName(record, verdict.name);
    if (verdict.reason != SkipReason::None) {
        // A rejected name is dropped, so the verdict carries a reason and no name.
        verdict.name.clear();
    }
    return verdict;
}

// The same MAC on several lines: once with one name, on none with two.
void judgeRepeats(std::vector<ImportVerdict>& verdicts) {
    // Only verdicts that are still standing are grouped. Because the verdicts are already sorted
    // by line, the front index of each group is the MAC's earliest line.
    std::map<std::string, std::vector<std::size_t>> byMac;
    for (std::size_t index = 0; index < verdicts.size(); ++index) {
        if (verdicts[index].reason == SkipReason::None) {
            byMac[verdicts[index].mac].push_back(index);
        }
    }
    for (const auto& [mac, indexes] : byMac) {
        const ImportVerdict& first = verdicts[indexes.front()];
        for (std::size_t at = 1; at < indexes.size(); ++at) {
            ImportVerdict& repeat = verdicts[indexes[at]];
            repeat.reason = repeat.name == first.name ? SkipReason::Repeat : SkipReason::Conflict;
            repeat.otherLine = first.line;
        }
        // One conflict turns every line of that MAC into a Conflict. Each line points to the first
        // line whose name differs from its own: above, 3 and 5 point to 7, and 7 points to 3. Such
        // a line always exists, because a conflict needs two names.
        if (std::any_of(indexes.begin(), indexes.end(),
                        [&](std::size_t index) { return verdicts[index].reason == SkipReason::Conflict; })) {
            for (const std::size_t index : indexes) {
                ImportVerdict& verdict = verdicts[index];
                const auto other = std::find_if(indexes.begin(), indexes.end(), [&](std::size_t i) {
                    return verdicts[i].name != verdict.name;
                });
                verdict.reason = SkipReason::Conflict;
                verdict.otherLine = verdicts[*other].line;
            }
        }
    }
}

// Each remark by its MAC in lumo's form: a key written otherwise (upper case, one digit an
// octet) counts for the device it names.
std::map<std::string, std::string> remarksByMac(const RemarkMap& remarks) {
    std::map<std::string, std::string> byMac;
    for (const auto& [mac, remark] : remarks) {
        const std::optional<std::string> key = canonicalMac(mac);
        // An empty remark counts as none. A key already in lumo's form always sets its entry,
        // while a key spelled otherwise only fills an entry that is still empty, so the canonical
        // spelling wins whatever the map's order.
        if (key && !remark.empty() && (mac == *key || byMac.count(*key) == 0)) {
            byMac[*key] = remark;
        }
    }
    return byMac;
}

}  // namespace

std::size_t ImportPlan::count(ImportVerdict::Kind kind) const {
    return static_cast<std::size_t>(
        std::count_if(verdicts.begin(), verdicts.end(),
                      [kind](const ImportVerdict& verdict) { return verdict.kind == kind; }));
}

bool ImportPlan::changesRemarks() const {
    // Only Added and Changed write anything; Unchanged verdicts leave the remarks as they are.
    return count(Kind::Added) + count(Kind::Changed) != 0;
}

ImportPlan planImport(const ParsedImport& parsed, const RemarkMap& remarks, bool replace) {
    ImportPlan plan;
    plan.format = parsed.format;
    plan.verdicts.reserve(parsed.records.size());
    for (const ImportRecord& record : parsed.records) {
        plan.verdicts.push_back(judge(record));
    }
    // The sort is stable, so records on one line keep the reader's order. judgeRepeats depends on
    // this line order.
    std::stable_sort(plan.verdicts.begin(), plan.verdicts.end(),
                     [](const ImportVerdict& a, const ImportVerdict& b) { return a.line < b.line; });
    judgeRepeats(plan.verdicts);
    const std::map<std::string, std::string> existing = remarksByMac(remarks);
    for (ImportVerdict& verdict : plan.verdicts) {
        if (verdict.reason != SkipReason::None) {
            verdict.kind = Kind::Skipped;
            // Skipped verdicts lose their name, so only the reason is reported.
            verdict.name.clear();
            continue;
        }
        const auto remark = existing.find(verdict.mac);
        verdict.remark = remark != existing.end() ? remark->second : std::string();
        // With remark "tv" and name "printer", replace gives Changed; without it the verdict is
        // Unchanged and keeps "tv" to show the difference.
        verdict.kind = verdict.remark.empty()           ? Kind::Added
                       : verdict.remark == verdict.name ? Kind::Unchanged
                       : replace                        ? Kind::Changed
                                                        : Kind::Unchanged;
    }
    return plan;
}

std::vector<std::string> importedMacs(const ImportPlan& plan) {
    std::vector<std::string> macs;
    for (const ImportVerdict& verdict : plan.verdicts) {
        // Unchanged verdicts are included, since their devices are known all the same.
        if (verdict.kind != Kind::Skipped) {
            macs.push_back(verdict.mac);  // each MAC stands on one line at most
        }
    }
    return macs;
}

std::string saveImportedRemarks(const ImportPlan& plan, RemarkMap& remarks, const std::string& path) {
    if (!plan.changesRemarks()) {
        // With nothing to change, updateRemarks is not called at all, and the empty string reports
        // success.
        return {};
    }
    return updateRemarks(
        remarks,
        [&plan](RemarkMap& edited) {
            // The edited map is looked up again here, so the check uses the remarks as they are at
            // write time, not as the plan saw them.
            const std::map<std::string, std::string> now = remarksByMac(edited);
            for (const ImportVerdict& verdict : plan.verdicts) {
                const auto remark = now.find(verdict.mac);
                // A device with no remark compares as "", which matches the empty remark of an
                // Added verdict. If another lumo has saved "tv" since, "tv" is not "" and that
                // device is left alone.
                const std::string_view current = remark != now.end() ? std::string_view(remark->second) : "";
                if ((verdict.kind == Kind::Added || verdict.kind == Kind::Changed) &&
                    current == verdict.remark) {
                    edited[verdict.mac] = verdict.name;
                }
            }
        },
        path);
}

}  // namespace lumo

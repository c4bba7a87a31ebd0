/*
 * Renders an import plan as bilingual text lines. verdictText chooses its wording by the verdict's
 * kind. For a skipped verdict it calls reasonText, which picks the text by reason and adds the
 * other line's number where one applies. Text copied from the file goes through shownText, which
 * cuts it to kShownTextBytes bytes, escapes it with terminalText and wraps it in curly quotes.
 * summaryText asks ImportPlan::count for each kind in turn.
 */
#include "import/importreport.h"

#include "text/terminal.h"

namespace lumo {
namespace {

constexpr std::size_t kShownTextBytes = 40;

std::string quoted(const std::string& text) {
    return "“" + text + "”";
}

// Text from the file that is not what it should be, as much of it as makes a line readable.
std::string shownText(const std::string& text) {
    const bool cut = text.size() > kShownTextBytes;
    // The cut counts raw bytes before escaping. A 50-byte text shows its first 40 bytes, escaped,
    // followed by "…".
    return quoted(terminalText(std::string_view(text).substr(0, kShownTextBytes)) + (cut ? "…" : ""));
}

std::string lineText(std::size_t line) {
    return std::to_string(line);
}

std::string reasonText(const ImportVerdict& verdict) {
    switch (verdict.reason) {
        // planImport marks a verdict Skipped only when its reason is not None, so this empty case
        // gives no text for a verdict it produced.
        case SkipReason::None: break;
        case SkipReason::NotRecord: return "not a device line/不是设备行";
        case SkipReason::NoMac: return "no MAC/没有 MAC 地址";
        // Text that is not a MAC came from the file and is cut and escaped. A group MAC is already
        // in lumo's form and is shown as it is.
        case SkipReason::NotMac: return "not a MAC/不是 MAC 地址 " + shownText(verdict.mac);
        case SkipReason::GroupMac: return "a group or broadcast MAC/组播或广播 MAC " + verdict.mac;
        case SkipReason::NoName: return "no name/没有名称";
        case SkipReason::NameIsAddress: return "an address, not a name/是地址而不是名称";
        case SkipReason::NameNotUtf8: return "name not UTF-8/名称不是 UTF-8";
        case SkipReason::NameTooLong: return "name over 253 bytes/名称超过 253 字节";
        case SkipReason::Superseded:
            return "superseded by line " + lineText(verdict.otherLine) + "/被第 " +
                   lineText(verdict.otherLine) + " 行取代";
        case SkipReason::Conflict:
            return "another name on line " + lineText(verdict.otherLine) + "/第 " +
                   lineText(verdict.otherLine) + " 行有另一个名称";
        case SkipReason::Repeat:
            return "repeats line " + lineText(verdict.otherLine) + "/与第 " + lineText(verdict.otherLine) +
                   " 行重复";
    }
    return {};
}

}  // namespace

const char* importFormatName(ImportFormat format) {
    switch (format) {
        case ImportFormat::LumoCsv: return "lumo CSV";
        case ImportFormat::LumoTsv: return "lumo TSV";
        case ImportFormat::Csv: return "CSV";
        case ImportFormat::Tsv: return "TSV";
        case ImportFormat::SemicolonCsv: return "CSV (;)";
        case ImportFormat::DnsmasqLeases: return "dnsmasq leases";
        case ImportFormat::DnsmasqHosts: return "dnsmasq dhcp-host";
        case ImportFormat::IscDhcp: return "ISC dhcpd";
        // Ethers breaks out to the return below, so any value not listed here is also named
        // "ethers".
        case ImportFormat::Ethers: break;
    }
    return "ethers";
}

std::string verdictText(const ImportVerdict& verdict) {
    std::string text = "line " + lineText(verdict.line) + ": ";
    switch (verdict.kind) {
        case ImportVerdict::Kind::Added:
            return text + "added/已添加 " + verdict.mac + " " + quoted(verdict.name);
        case ImportVerdict::Kind::Changed:
            return text + "changed/已更改 " + verdict.mac + " " + quoted(verdict.remark) + " → " +
                   quoted(verdict.name);
        case ImportVerdict::Kind::Unchanged:
            // A remark that differs from the name means replace was off, so both are shown: the
            // remark kept and the name refused.
            if (verdict.remark != verdict.name) {
                return text + "unchanged/未变 " + verdict.mac + " keeps/保留 " + quoted(verdict.remark) +
                       ", not/而不是 " + quoted(verdict.name);
            }
            return text + "unchanged/未变 " + verdict.mac + " " + quoted(verdict.name);
        case ImportVerdict::Kind::Skipped: break;
    }
    // Skipped kinds reach this line, where the reason follows the prefix.
    return text + "skipped/已跳过: " + reasonText(verdict);
}

std::string summaryText(const ImportPlan& plan) {
    using Kind = ImportVerdict::Kind;
    return std::string(importFormatName(plan.format)) + ": " + std::to_string(plan.count(Kind::Added)) +
           " added/已添加, " + std::to_string(plan.count(Kind::Changed)) + " changed/已更改, " +
           std::to_string(plan.count(Kind::Unchanged)) + " unchanged/未变, " +
           std::to_string(plan.count(Kind::Skipped)) + " skipped/已跳过";
}

}  // namespace lumo

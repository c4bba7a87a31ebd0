// A file of known devices, any bytes: it is read as some format or none, and every verdict holds a
// MAC in lumo's form and a clean name, and reads as one short line without control characters.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "identity/mac.h"
#include "identity/names.h"
#include "import/importplan.h"
#include "import/importreport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumo;
    const ParsedImport parsed = parseImport(std::string_view(reinterpret_cast<const char*>(data), size));
    if (parsed.problem != ParsedImport::Problem::None) {
        return 0;
    }
    const ImportPlan plan = planImport(parsed, {{"02:00:00:00:00:01", "kept"}}, false);
    std::size_t lastLine = 0;
    for (const ImportVerdict& verdict : plan.verdicts) {
        if (verdict.line < lastLine) {
            std::abort();  // in the file's order
        }
        lastLine = verdict.line;
        if (verdict.kind != ImportVerdict::Kind::Skipped &&
            (canonicalMac(verdict.mac) != verdict.mac || verdict.name.empty() ||
             cleanNameFromFile(verdict.name) != verdict.name)) {
            std::abort();
        }
        const std::string text = verdictText(verdict);
        if (text.size() > 2 * kMaxNameBytes + 200) {
            std::abort();
        }
        for (const char c : text) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                std::abort();
            }
        }
    }
    return 0;
}

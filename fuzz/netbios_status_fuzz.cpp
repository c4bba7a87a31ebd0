// The reader of NetBIOS node status responses: whatever arrives, it gives no name or one of
// printable ASCII and U+FFFD, and never reads out of bounds.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "identity/netbiosstatus.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint16_t id = size >= 2 ? static_cast<std::uint16_t>(data[0] << 8 | data[1]) : 0;
    const auto name = lumo::parseNetbiosStatus({data, size}, id);
    if (!name) {
        return 0;
    }
    for (std::size_t pos = 0; pos < name->size();) {
        const lumo::Utf8Step step = lumo::decodeUtf8(*name, pos);
        if (!step.valid || (step.codePoint != lumo::kReplacementCharacter &&
                            (step.codePoint < 0x20 || step.codePoint > 0x7E))) {
            std::abort();
        }
        pos += step.length;
    }
    if (name->empty() || name->back() == ' ') {
        std::abort();
    }
    return 0;
}

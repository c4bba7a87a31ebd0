// The remark file's codec. Whatever decodes re-encodes to the same map, and any map, its invalid
// UTF-8 read as U+FFFD, comes back from encode then decode.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/remarkjson.h"
#include "text/utf8.h"

namespace {

// Pairs of MAC and remark cut from the input at NUL bytes.
lumo::RemarkMap mapFrom(std::string_view data) {
    lumo::RemarkMap remarks;
    std::string mac;
    bool inRemark = false;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= data.size(); ++at) {
        if (at < data.size() && data[at] != '\0') {
            continue;
        }
        const std::string text(data.substr(start, at - start));
        if (inRemark) {
            remarks[mac] = text;
        } else {
            mac = text;
        }
        inRemark = !inRemark;
        start = at + 1;
    }
    return remarks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (const std::optional<lumo::RemarkMap> decoded = lumo::decodeRemarks(input)) {
        if (lumo::decodeRemarks(lumo::encodeRemarks(*decoded)) != decoded) {
            std::abort();
        }
    }

    const lumo::RemarkMap remarks = mapFrom(input);
    lumo::RemarkMap expected;  // in the map's order, as encode writes them: a later object wins
    for (const auto& [mac, remark] : remarks) {
        if (!mac.empty()) {
            expected[lumo::replaceInvalidUtf8(mac)] = lumo::replaceInvalidUtf8(remark);
        }
    }
    if (lumo::decodeRemarks(lumo::encodeRemarks(remarks)) != expected) {
        std::abort();
    }
    return 0;
}

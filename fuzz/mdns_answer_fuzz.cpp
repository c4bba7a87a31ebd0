// The reader of mDNS answers: whatever arrives, it gives no name or a clean one (valid UTF-8 of at
// most 253 bytes without control characters), and never reads out of bounds or loops.
#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "identity/mdnsreverse.h"
#include "identity/names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The identifier the message carries, so that the reader goes past the header.
    const std::uint16_t id = size >= 2 ? static_cast<std::uint16_t>(data[0] << 8 | data[1]) : 0;
    const auto name = lumo::parseMdnsReverseAnswer({data, size}, id, inet_addr("198.51.100.13"));
    if (name && (name->empty() || lumo::cleanNetworkName(*name) != *name)) {
        std::abort();
    }
    return 0;
}

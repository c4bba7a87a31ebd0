// The ARP parser on any output: it never fails, takes only usable entries, and reads the same
// whether the output arrives whole or in pieces.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "discovery/arptable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view output(reinterpret_cast<const char*>(data), size);
    const std::vector<lumo::Device> whole = lumo::parseArpOutput(output);

    // The first byte, when there is one, sets how large the pieces are.
    const std::size_t piece = size == 0 ? 1 : data[0] % 97 + 1;
    lumo::ArpOutputParser parser;
    for (std::size_t at = 0; at < size && parser.feed(output.substr(at, piece)); at += piece) {
    }
    const std::vector<lumo::Device> pieces = parser.finish();

    if (pieces.size() != whole.size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const lumo::Device& device = whole[i];
        if (device.IP != pieces[i].IP || device.MAC != pieces[i].MAC || device.IP.empty() ||
            device.MAC.empty() || device.IP.find('\n') != std::string::npos ||
            device.MAC.find('\n') != std::string::npos || device.IP == "incomplete" ||
            device.MAC == "(incomplete)" || device.MAC == "<incomplete>" || device.IP == "224.0.0.251" ||
            device.IP == "239.255.255.250") {
            std::abort();
        }
    }
    return 0;
}

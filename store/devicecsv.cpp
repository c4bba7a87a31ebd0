/*
 * Builds the device export as CSV with CRLF row ends, guarding cells whose first character a
 * spreadsheet could read as the start of a formula.
 */
#include "store/devicecsv.h"

#include "text/csv.h"

namespace lumo {

std::string csvCell(std::string_view text) {
    if (text.empty() || std::string_view("=+-@\t\r").find(text.front()) == std::string_view::npos) {
        return csvField(text);
    }
    // Quoted as well, so that the guard stays part of the field for every reader.
    std::string guarded = "\"'";
    for (const char c : text) {
        guarded += c;
        if (c == '"') {
            guarded += '"';
        }
    }
    return guarded + '"';
}

std::string devicesCsv(const std::vector<Device>& devices,
                       const std::function<std::string(const Device&)>& vendorOf) {
    std::string out = "\xEF\xBB\xBFIP,MAC,Remark,Online,Vendor\r\n";
    for (const Device& device : devices) {
        out += csvCell(device.IP) + ',' + csvCell(device.MAC) + ',' + csvCell(device.Remark) + ',' +
               (device.Online ? "true" : "false") + ',' + csvCell(vendorOf(device)) + "\r\n";
    }
    return out;
}

}  // namespace lumo

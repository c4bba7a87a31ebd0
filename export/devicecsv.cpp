#include "export/devicecsv.h"

#include "text/csv.h"

namespace lumo {

std::string spreadsheetText(std::string_view text) {
    return mightBeFormula(text) ? "'" + std::string(text) : std::string(text);
}

std::string csvCell(std::string_view text) {
    // Quoted as well, so that the guard stays part of the field for every reader.
    return csvField(spreadsheetText(text));
}

std::string devicesCsv(const std::vector<Device>& devices,
                       const std::function<std::string(const Device&)>& vendorOf,
                       const std::function<std::string(const Device&)>& nameOf) {
    std::string out = "\xEF\xBB\xBF\"IP\",\"MAC\",\"Remark\",\"Online\",\"Vendor\",\"Name\"\r\n";
    for (const Device& device : devices) {
        out += csvCell(device.IP) + ',' + csvCell(device.MAC) + ',' + csvCell(device.Remark) + ',' +
               csvCell(device.Online ? "true" : "false") + ',' + csvCell(vendorOf(device)) + ',' +
               csvCell(nameOf(device)) + "\r\n";
    }
    return out;
}

}  // namespace lumo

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

std::string csvRow(const std::vector<std::string>& fields) {
    std::string row;
    for (const std::string& field : fields) {
        row += (row.empty() ? "" : ",") + csvCell(field);
    }
    return row + "\r\n";
}

std::string devicesCsv(const std::vector<Device>& devices,
                       const std::function<std::string(const Device&)>& vendorOf,
                       const std::function<std::string(const Device&)>& nameOf) {
    std::string out =
        std::string(kCsvByteOrderMark) + csvRow({"IP", "MAC", "Remark", "Online", "Vendor", "Name"});
    for (const Device& device : devices) {
        out += csvRow({device.IP, device.MAC, device.Remark, device.Online ? "true" : "false",
                       vendorOf(device), nameOf(device)});
    }
    return out;
}

}  // namespace lumo

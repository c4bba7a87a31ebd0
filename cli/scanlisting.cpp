/*
 * Formats a ScanListing as an aligned table, CSV, TSV or JSON. namesOf and historyOf look each
 * device up by MAC and IP in the optional maps. The table and the JSON build their cells from
 * these lookups, while CSV and TSV hand the devices to the export functions, with firstNames
 * supplying the Name column. rfc3339 stamps times in local time with their UTC offset.
 */
#include "cli/scanlisting.h"

#include <algorithm>
#include <ctime>

#include <nlohmann/json.hpp>

#include "discovery/address.h"
#include "export/devicecsv.h"
#include "text/terminal.h"
#include "text/utcoffset.h"

namespace lumo {
namespace {

using Json = nlohmann::ordered_json;  // keys in the order written

// Returns null when no names map exists. A device missing from the map instead gets a shared empty
// DeviceNames, so the JSON still writes a names object for it.
const DeviceNames* namesOf(const ScanListing& listing, const Device& device) {
    if (!listing.names) {
        return nullptr;
    }
    static const DeviceNames none;
    const auto found = listing.names->find({device.MAC, device.IP});
    return found != listing.names->end() ? &found->second : &none;
}

// Returns null both when there is no history and when the device is not in it, so first_seen and
// new come out as null.
const DeviceHistory* historyOf(const ScanListing& listing, const Device& device) {
    if (!listing.history) {
        return nullptr;
    }
    const auto found = listing.history->find({device.MAC, device.IP});
    return found != listing.history->end() ? &found->second : nullptr;
}

// The Name column of the CSV and the TSV.
std::function<std::string(const Device&)> firstNames(const ScanListing& listing) {
    // The lambda holds listing by reference, so it must not outlive the listing; the CSV and TSV
    // calls use it at once.
    return [&listing](const Device& device) {
        const DeviceNames* names = namesOf(listing, device);
        return names != nullptr ? names->first() : std::string();
    };
}

// An empty text becomes JSON null instead of "".
Json nameOrNull(const std::string& name) {
    return name.empty() ? Json() : Json(name);
}

}  // namespace

std::string rfc3339(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    // tm_gmtoff is the offset east of UTC in seconds; 3600 gives the "+01:00" of the header's
    // example.
    return std::string(stamp) + utcOffsetText(local.tm_gmtoff, false);
}

std::string listingTable(const ScanListing& listing) {
    std::vector<std::vector<std::string>> rows = {{"IP", "MAC", "Online", "Vendor", "Name", "Remark"}};
    if (listing.history) {
        // The New header is added only with a history, matching the cell pushed to each row below,
        // so every row has as many cells as the header.
        rows.front().push_back("New");
    }
    for (const Device& device : listing.devices) {
        const DeviceNames* names = namesOf(listing, device);
        std::vector<std::string> row = {device.IP,
                                        device.MAC,
                                        device.Online ? "yes" : "no",
                                        listing.vendorOf(device),
                                        names != nullptr ? names->first() : "",
                                        device.Remark};
        if (listing.history) {
            const DeviceHistory* history = historyOf(listing, device);
            row.push_back(history != nullptr && history->isNew ? "new" : "");
        }
        for (std::string& cell : row) {
            // Cells are made terminal-safe before widths are measured, so the alignment fits what
            // is printed.
            cell = terminalText(cell);
        }
        rows.push_back(std::move(row));
    }
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows) {
        for (std::size_t column = 0; column < row.size(); ++column) {
            widths[column] = std::max(widths[column], displayWidth(row[column]));
        }
    }
    std::string table;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t column = 0; column < row.size(); ++column) {
            line += row[column];
            if (column + 1 < row.size()) {
                line.append(widths[column] - displayWidth(row[column]) + 2, ' ');
            }
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();  // empty last columns
        }
        table += line + '\n';
    }
    return table;
}

std::string listingCsv(const ScanListing& listing) {
    const std::string csv = devicesCsv(listing.devices, listing.vendorOf, firstNames(listing));
    // The byte-order mark is stripped only when the text starts with it.
    return csv.rfind(kCsvByteOrderMark, 0) == 0 ? csv.substr(kCsvByteOrderMark.size()) : csv;
}

std::string listingTsv(const ScanListing& listing) {
    return devicesTsv(listing.devices, listing.vendorOf, firstNames(listing));
}

std::string listingJson(const ScanListing& listing) {
    Json devices = Json::array();
    for (const Device& device : listing.devices) {
        Json entry = {{"ip", device.IP},
                      {"mac", device.MAC},
                      {"remark", device.Remark},
                      {"online", device.Online},
                      {"vendor", nameOrNull(listing.vendorOf(device))}};
        const DeviceNames* names = namesOf(listing, device);
        entry["name"] = names != nullptr ? nameOrNull(names->first()) : Json();
        entry["names"] = names != nullptr ? Json{{"dns", nameOrNull(names->dns)},
                                                 {"mdns", nameOrNull(names->mdns)},
                                                 {"netbios", nameOrNull(names->netbios)}}
                                          : Json();
        const DeviceHistory* history = historyOf(listing, device);
        entry["first_seen"] = history != nullptr ? Json(rfc3339(history->firstSeen)) : Json();
        entry["new"] = history != nullptr ? Json(history->isNew) : Json();
        devices.push_back(std::move(entry));
    }
    // answered counts the devices that replied to a probe, as opposed to those seen only in the
    // ARP table.
    const auto answered = std::count_if(listing.devices.begin(), listing.devices.end(),
                                        [](const Device& device) { return device.Online; });
    const Json document = {{"interface", listing.interfaceName},
                           {"address", listing.address},
                           {"prefix", prefixNetwork(listing.prefix)},
                           {"started", rfc3339(listing.started)},
                           {"duration_ms", listing.duration.count()},
                           {"answered", answered},
                           {"devices", std::move(devices)}};
    // The dump uses an indent of 2 and keeps non-ASCII characters unescaped; invalid UTF-8 becomes
    // U+FFFD instead of throwing.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + '\n';
}

}  // namespace lumo

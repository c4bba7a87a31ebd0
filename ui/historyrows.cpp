/*
 * Turns the history's known devices into the window's rows. The remarks are first re-keyed by
 * canonicalMac so each device's MAC finds its remark. Each device then gets its vendor text, first
 * name, remark, times in milliseconds and a presence strip of one mark a scan.
 */
#include "ui/historyrows.h"

#include <map>

#include "identity/mac.h"
#include "identity/names.h"
#include "ui/vendortext.h"

namespace lumo {
namespace {

// One character for each entry, in the vector's order; any value other than Answered or Silent is
// drawn as the absent mark.
QString presenceStrip(const std::vector<Presence>& presence) {
    QString strip;
    for (const Presence mark : presence) {
        strip += QChar(mark == Presence::Answered ? kAnsweredMark
                       : mark == Presence::Silent ? kSilentMark
                                                  : kAbsentMark);
    }
    return strip;
}

// duration_cast truncates toward zero, so any part of a millisecond is dropped.
qint64 millisecondsOf(HistoryClock::time_point when) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
}

}  // namespace

std::vector<HistoryRow> historyRows(const std::vector<KnownDevice>& known, const RemarkMap& remarks,
                                    const BackgroundVendors& vendors) {
    std::map<std::string, std::string> remarkOf;  // by the history's form of the MAC
    for (const auto& [mac, remark] : remarks) {
        // A remark whose MAC has no canonical form is dropped. If two remark keys reduce to the
        // same form, emplace keeps the first one met in the map's iteration.
        if (const std::optional<std::string> key = canonicalMac(mac)) {
            remarkOf.emplace(*key, remark);
        }
    }
    std::vector<HistoryRow> rows;
    rows.reserve(known.size());
    for (const KnownDevice& device : known) {
        HistoryRow row;
        row.mac = QString::fromStdString(device.mac);
        row.vendor = vendorDescription(vendors.lookup(device.mac));
        row.name = QString::fromStdString(deviceNames(device.identity).first());
        const auto remark = remarkOf.find(device.mac);
        // A device with no remark gets a null QString rather than any text.
        row.remark = remark != remarkOf.end() ? QString::fromStdString(remark->second) : QString();
        row.lastIp = QString::fromStdString(device.lastIp);
        row.firstSeenMs = millisecondsOf(device.firstSeen);
        row.lastSeenMs = millisecondsOf(device.lastSeen);
        row.scansSeen = device.scansSeen;
        row.presence = presenceStrip(device.presence);
        row.isNew = device.isNew;
        row.isGone = device.isGone;
        row.tellMe = device.tellMe;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace lumo

/*
 * Builds the text shown as the IP cell's tooltip and accessible description for one device. An
 * address off the scanned prefix gets a single line and nothing else. Otherwise the lines are the
 * device's names, followed by history lines when a history is passed, all joined with newlines.
 */
#include "ui/addresstext.h"

#include <QStringList>

#include "discovery/address.h"
#include "ui/timetext.h"

namespace lumo {
namespace {

// A name from the network beside lumo's own words: in a bidirectional isolate (FSI … PDI), so
// that whatever direction its text takes, it cannot reorder what stands around it.
QString isolated(const std::string& name) {
    return QChar(0x2068) + QString::fromStdString(name) + QChar(0x2069);
}

}  // namespace

QString addressDescription(const std::string& ip, const std::string& scannedPrefix, const DeviceNames& names,
                           const DeviceHistory* history) {
    // An empty scannedPrefix skips the check, so every address is described.
    if (!scannedPrefix.empty() && !isOnPrefix(ip, scannedPrefix)) {
        return QStringLiteral("Not on the scanned network (%1)/不在所扫描的网络（%1）内")
            .arg(QString::fromStdString(prefixNetwork(scannedPrefix)));
    }
    QStringList lines;
    // The names always come in this order: DNS, then mDNS, then NetBIOS. A source with an empty
    // name adds no line.
    for (const IdentitySource source : {IdentitySource::Dns, IdentitySource::Mdns, IdentitySource::Netbios}) {
        const std::string& name = names.of(source);
        if (!name.empty()) {
            lines << isolated(name) + QStringLiteral(" (") + QString::fromUtf8(identitySourceLabel(source)) +
                         QLatin1Char(')');
        }
    }
    if (history != nullptr) {
        if (history->isNew) {
            lines << QStringLiteral("New/新设备");
        } else {
            // firstSeen is turned into milliseconds since its clock's epoch, the count that
            // localMinuteText takes.
            const auto since =
                std::chrono::duration_cast<std::chrono::milliseconds>(history->firstSeen.time_since_epoch());
            lines << QStringLiteral("First seen/首次发现 ") + localMinuteText(since.count());
        }
        if (!history->earlierIp.empty()) {
            lines << QStringLiteral("Was %1/曾用地址 %1").arg(QString::fromStdString(history->earlierIp));
        }
    }
    // With no names and no history this is an empty string, which the table model turns into no
    // tooltip at all.
    return lines.join(QLatin1Char('\n'));
}

}  // namespace lumo

#include "ui/addresstext.h"

#include <QStringList>

#include "ui/timetext.h"

namespace lumo {

QString addressDescription(const DeviceNames& names, const DeviceHistory* history) {
    QStringList lines;
    for (const NameSource source : {NameSource::Dns, NameSource::Mdns, NameSource::Netbios}) {
        const std::string& name = names.of(source);
        if (!name.empty()) {
            lines << QString::fromStdString(name) + QStringLiteral(" (") +
                         QString::fromUtf8(nameSourceLabel(source)) + QLatin1Char(')');
        }
    }
    if (history != nullptr) {
        if (history->isNew) {
            lines << QStringLiteral("New/新设备");
        } else {
            const auto since =
                std::chrono::duration_cast<std::chrono::milliseconds>(history->firstSeen.time_since_epoch());
            lines << QStringLiteral("First seen/首次发现 ") + localMinuteText(since.count());
        }
        if (!history->earlierIp.empty()) {
            lines << QStringLiteral("Was %1/曾用地址 %1").arg(QString::fromStdString(history->earlierIp));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace lumo

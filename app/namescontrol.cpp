#include "app/namescontrol.h"

#include <QMainWindow>
#include <QMetaObject>
#include <QStringList>
#include <QTimer>

#include <mutex>

#include "discovery/devicelist.h"
#include "discovery/interfaces.h"
#include "ui/devicetablemodel.h"
#include "ui/timetext.h"

namespace lumo {
namespace {

// Names arrive in bursts; the table shows them at most this often.
constexpr int kNamesBatchMilliseconds = 100;

void keepName(WindowState& state, const std::string& mac, const std::string& ip, NameSource source,
              const std::string& name) {
    state.knownNames[{mac, ip}].of(source) = name;
    if (state.namesShowPending) {
        return;
    }
    state.namesShowPending = true;
    QTimer::singleShot(kNamesBatchMilliseconds, state.myWindow.get(), [&state] {
        state.namesShowPending = false;
        if (state.tableModel != nullptr) {
            state.tableModel->namesChanged();
        }
    });
}

}  // namespace

std::shared_ptr<void> lookUpNamesOnTheNetwork(NamesPassRequest request, NameReport report,
                                              std::function<void()> onEnd) {
    return std::make_shared<NamesPass>(std::move(request), std::move(report),
                                       [onEnd = std::move(onEnd)](const NamesPassSummary&) { onEnd(); });
}

void startNamesPass(WindowState& state) {
    stopNamesPass(state);
    if (!state.lookUpNames || state.devices.empty()) {
        return;
    }
    const DevicesByAddress byAddress = devicesByAddress(state.devices);  // as this scan saw them
    NamesPassRequest request;
    request.ips = byAddress.ips;
    request.localAddress = addressOfLabel(state.selectedName);
    QMainWindow* window = state.myWindow.get();
    // What this pass finds, for the history once it has ended.
    struct Found {
        std::mutex mutex;
        std::map<std::pair<std::string, std::string>, DeviceNames> names;
    };
    const auto found = std::make_shared<Found>();
    state.namesPass = state.lookUpNames(
        std::move(request),
        [&state, window, macsAt = byAddress.macsAt, found](const std::string& ip, NameSource source,
                                                           const std::string& name) {
            const auto [first, last] = macsAt.equal_range(ip);
            std::vector<std::string> macs;
            {
                std::lock_guard lock(found->mutex);
                for (auto at = first; at != last; ++at) {
                    macs.push_back(at->second);
                    found->names[{at->second, ip}].of(source) = name;
                }
            }
            QMetaObject::invokeMethod(
                window,
                [&state, macs, ip, source, name] {
                    for (const std::string& mac : macs) {
                        keepName(state, mac, ip, source, name);
                    }
                },
                Qt::QueuedConnection);
        },
        [&state, found] {
            if (!state.history) {
                return;
            }
            std::vector<NamedDevice> named;
            {
                std::lock_guard lock(found->mutex);
                for (const auto& [key, names] : found->names) {
                    named.push_back({key.first, key.second, names});
                }
            }
            state.history->recordNames(named, HistoryClock::now());
        });
}

void stopNamesPass(WindowState& state) {
    state.namesPass.reset();
}

const DeviceNames& namesOf(const WindowState& state, const Device& device) {
    static const DeviceNames none;
    const auto found = state.knownNames.find({device.MAC, device.IP});
    return found != state.knownNames.end() ? found->second : none;
}

QString addressDescription(const WindowState& state, const Device& device) {
    const DeviceNames& names = namesOf(state, device);
    QStringList lines;
    for (const NameSource source : {NameSource::Dns, NameSource::Mdns, NameSource::Netbios}) {
        const std::string& name = names.of(source);
        if (!name.empty()) {
            lines << QString::fromStdString(name) + QStringLiteral(" (") +
                         QString::fromUtf8(nameSourceLabel(source)) + QLatin1Char(')');
        }
    }
    if (const auto known = state.scanHistory.find({device.MAC, device.IP});
        known != state.scanHistory.end()) {
        const DeviceHistory& history = known->second;
        if (history.isNew) {
            lines << QStringLiteral("New/新设备");
        } else {
            const QString when = localMinuteText(
                std::chrono::duration_cast<std::chrono::milliseconds>(history.firstSeen.time_since_epoch())
                    .count());
            lines << QStringLiteral("First seen/首次发现 ") + when;
        }
        if (!history.earlierIp.empty()) {
            const QString was = QString::fromStdString(history.earlierIp);
            lines << QStringLiteral("Was %1/曾用地址 %1").arg(was);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace lumo

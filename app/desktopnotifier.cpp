#include "app/desktopnotifier.h"

#include <optional>
#include <utility>

#include <QDBusPendingCallWatcher>
#include <QTimer>
#include <QVariantMap>

#include "app/appidentity.h"
#include "app/sessionbus.h"
#include "logging/logger.h"

namespace lumo {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kShowAction = QStringLiteral("Show/查看");
// A server that has not answered by then is as good as gone; the watch never waits for it.
constexpr int kBusTimeoutMs = 5000;
// Notices on their way at once; more while the server hangs are dropped.
constexpr int kMostPending = 16;
// Ids remembered for "Show/查看", for servers that never say a notice was closed.
constexpr std::size_t kMostIssued = 256;
const QString kBusLate = QStringLiteral("the session bus has not answered");

QDBusMessage callOf(const QString& service, const QString& path, const QString& interface,
                    const QString& method) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setAutoStartService(false);  // lumo tells what a running server shows; it starts none
    return call;
}

QString errorOf(const QDBusMessage& reply) {
    return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}

}  // namespace

QString notificationBody(const std::string& body, const QStringList& capabilities) {
    QString text = QString::fromStdString(body);
    if (capabilities.contains(QStringLiteral("body-markup"))) {
        text.replace(u'&', QStringLiteral("&amp;"));
        text.replace(u'<', QStringLiteral("&lt;"));
        text.replace(u'>', QStringLiteral("&gt;"));
    }
    return text;
}

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus) {
    if (m_bus.isConnected()) {
        subscribe();
    } else {
        connectAnew();  // ready by the first notice, most likely
    }
}

DesktopNotifier::~DesktopNotifier() {
    if (m_busIsOwn) {
        QDBusConnection::disconnectFromBus(m_bus.name());
    }
}

bool DesktopNotifier::show(const WatchNotice& notice) {
    const QString refused = m_pending >= kMostPending          ? QStringLiteral("the server has not answered")
                            : m_connecting == Connecting::Late ? kBusLate
                                                               : QString();
    if (!refused.isEmpty()) {
        logInfo("notification dropped", {{"summary", notice.summary}, {"err", refused.toStdString()}});
        QTimer::singleShot(0, this, [this, refused] { report(refused); });  // after show(), as every failure
    } else if (m_bus.isConnected()) {
        ++m_pending;
        askOwner(notice);
    } else {
        ++m_pending;
        m_waiting.push_back(notice);
        if (m_connecting == Connecting::No) {
            connectAnew();
        }
    }
    return m_presence != Presence::Absent;
}

// From any sender: the handlers keep to the server that issued the id.
void DesktopNotifier::subscribe() {
    m_bus.connect(QString(), kPath, kService, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(QDBusMessage)));
    m_bus.connect(QString(), kPath, kService, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(QDBusMessage)));
    if (m_ownerWatcher == nullptr) {
        m_ownerWatcher =
            new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_ownerWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &DesktopNotifier::onOwnerChanged);
    } else {
        m_ownerWatcher->setConnection(m_bus);
    }
    askOwner(std::nullopt);
}

// The bus has gone, or was never there: the session's bus now, wherever it is. Qt's shared
// connection stays disconnected for good once its bus went.
void DesktopNotifier::connectAnew() {
    m_connecting = Connecting::UnderWay;
    const int attempt = ++m_connections;
    connectSessionBusLater(this, [this](const QDBusConnection& bus) { onConnected(bus); });
    QTimer::singleShot(kBusTimeoutMs, this, [this, attempt] {
        if (m_connecting == Connecting::UnderWay && attempt == m_connections) {
            m_connecting = Connecting::Late;  // notices fail at once until it answers
            failWaiting(kBusLate);
        }
    });
}

void DesktopNotifier::onConnected(const QDBusConnection& bus) {
    m_connecting = Connecting::No;
    if (!bus.isConnected()) {
        m_presence = Presence::Absent;
        QDBusConnection::disconnectFromBus(bus.name());
        failWaiting(QStringLiteral("no session bus: ") + bus.lastError().message());
        return;
    }
    if (m_busIsOwn) {
        QDBusConnection::disconnectFromBus(m_bus.name());
    }
    m_bus = bus;
    m_busIsOwn = true;
    // Another bus: its unique names are new, and may be the old ones again.
    m_presence = Presence::Unknown;
    m_capabilitiesOwner.clear();
    m_issued.clear();
    subscribe();
    for (WatchNotice& notice : std::exchange(m_waiting, {})) {
        askOwner(std::move(notice));
    }
}

void DesktopNotifier::failWaiting(const QString& why) {
    for (std::size_t waiting = std::exchange(m_waiting, {}).size(); waiting > 0; --waiting) {
        fail(why);
    }
}

template <typename OnReply>
void DesktopNotifier::callAsync(const QDBusMessage& call, OnReply onReply) {
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kBusTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, onReply = std::move(onReply)] {
        watcher->deleteLater();
        onReply(watcher->reply());
    });
}

// The server may have started or gone since the last notice: the bus says who it is now.
void DesktopNotifier::askOwner(std::optional<WatchNotice> notice) {
    QDBusMessage call =
        callOf(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    call << kService;
    callAsync(call, [this, notice = std::move(notice)](const QDBusMessage& reply) {
        const bool answered = reply.type() == QDBusMessage::ReplyMessage;
        const bool noOwner = reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner");
        const QString owner = answered ? reply.arguments().value(0).toString() : QString();
        if (answered || noOwner) {
            m_presence = owner.isEmpty() ? Presence::Absent : Presence::Present;
            emit serverAnswered(owner);
        }
        if (!notice) {
            return;
        }
        if (owner.isEmpty()) {
            // No server is what the caller tells the user, once; a bus that failed is logged.
            fail(answered || noOwner ? QString() : errorOf(reply));
            return;
        }
        withCapabilities(owner, *notice);
    });
}

// What the server can do, asked once of each server: another owner of the name asks again.
void DesktopNotifier::withCapabilities(const QString& owner, const WatchNotice& notice) {
    if (owner == m_capabilitiesOwner) {
        notify(owner, notice);
        return;
    }
    callAsync(callOf(owner, kPath, kService, QStringLiteral("GetCapabilities")),
              [this, owner, notice](const QDBusMessage& reply) {
                  if (reply.type() != QDBusMessage::ReplyMessage) {
                      fail(errorOf(reply));
                      return;
                  }
                  m_capabilitiesOwner = owner;
                  m_capabilities = reply.arguments().value(0).toStringList();
                  notify(owner, notice);
              });
}

void DesktopNotifier::notify(const QString& owner, const WatchNotice& notice) {
    const bool ofDevice = !notice.device.first.empty();
    QStringList actions;
    if (ofDevice && m_capabilities.contains(QStringLiteral("actions"))) {
        // "default" is a click on the notice itself; "show" is a button where the server draws one.
        actions = {QStringLiteral("default"), kShowAction, QStringLiteral("show"), kShowAction};
    }
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromUtf8(identity::kId)}};
    QDBusMessage call = callOf(owner, kPath, kService, QStringLiteral("Notify"));
    call << QString::fromUtf8(identity::kName) << 0U << QString::fromUtf8(identity::kId)
         << QString::fromStdString(notice.summary) << notificationBody(notice.body, m_capabilities) << actions
         << hints << -1;
    callAsync(call, [this, owner, ofDevice, device = notice.device](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage) {
            fail(errorOf(reply));
            return;
        }
        --m_pending;
        const uint id = reply.arguments().value(0).toUInt();
        if (ofDevice) {
            m_issued[id] = {owner, device};
            if (m_issued.size() > kMostIssued) {
                m_issued.erase(m_issued.begin());
            }
        }
        emit noticeShown(id);
        if (onOutcome) {
            onOutcome({});
        }
    });
}

void DesktopNotifier::fail(const QString& why) {
    --m_pending;
    if (!why.isEmpty()) {
        logInfo("notification failed", {{"err", why.toStdString()}});
    }
    report(why.isEmpty() ? QStringLiteral("no notification server") : why);
}

void DesktopNotifier::report(const QString& why) {
    emit noticeFailed(why);
    if (onOutcome) {
        onOutcome(why.toStdString());
    }
}

void DesktopNotifier::onActionInvoked(const QDBusMessage& signal) {
    const QVariantList args = signal.arguments();
    const auto found = m_issued.find(args.value(0).toUInt());
    // Only the server that issued the id speaks for it: every client on the bus hears every
    // server's actions, and anyone may send a signal of that name.
    if (args.size() != 2 || found == m_issued.end() || found->second.owner != signal.service()) {
        return;
    }
    const QString action = args.value(1).toString();
    if ((action == QStringLiteral("default") || action == QStringLiteral("show")) && onShowDevice) {
        onShowDevice(found->second.device);
    }
}

void DesktopNotifier::onNotificationClosed(const QDBusMessage& signal) {
    const auto found = m_issued.find(signal.arguments().value(0).toUInt());
    if (found != m_issued.end() && found->second.owner == signal.service()) {
        m_issued.erase(found);
    }
}

void DesktopNotifier::onOwnerChanged(const QString&, const QString& oldOwner, const QString& newOwner) {
    m_presence = newOwner.isEmpty() ? Presence::Absent : Presence::Present;
    std::erase_if(m_issued, [&oldOwner](const auto& issued) { return issued.second.owner == oldOwner; });
}

std::unique_ptr<Notifier> connectDesktopNotifier() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        logInfo("no session bus", {{"err", bus.lastError().message().toStdString()}});
    }
    return std::make_unique<DesktopNotifier>(bus);
}

}  // namespace lumo

// The notifier of freedesktop desktops: org.freedesktop.Notifications on the session bus.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

#include "app/notifier.h"

namespace lumo {

// Every call to the bus is asynchronous and bounded, so that a server that hangs never holds up
// the UI thread; no call starts a server (the bus's auto-start is off on each message).
class DesktopNotifier : public QObject, public Notifier {
    Q_OBJECT

public:
    // On bus, or, when it is not connected, on a new connection to the session bus.
    explicit DesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);
    ~DesktopNotifier() override;
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    // Asks the bus for the server, then sends notice to it; a bus that has gone (restarted, or
    // stopped) is connected anew first, on a connection of the notifier's own. False when the last
    // answer was that there is no server, or there is no bus; the question is asked again all the
    // same.
    bool show(const WatchNotice& notice) override;

signals:
    // Each answer of the bus to the question who the server is: empty when there is none.
    void serverAnswered(const QString& owner);
    // The server showed a notice under id; or the notice was not shown, and why.
    void noticeShown(uint id);
    void noticeFailed(const QString& why);

private slots:
    void onActionInvoked(const QDBusMessage& signal);
    void onNotificationClosed(const QDBusMessage& signal);
    void onOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);

private:
    enum class Presence { Unknown, Present, Absent };
    enum class Connecting { No, UnderWay, Late };
    struct Issued {
        QString owner;  // the server's unique name: only it may act on the id
        MacAtIp device;
    };

    void subscribe();
    void connectAnew();
    void onConnected(const QDBusConnection& bus);
    void failWaiting(const QString& why);
    void askOwner(std::optional<WatchNotice> notice);
    void withCapabilities(const QString& owner, const WatchNotice& notice);
    void notify(const QString& owner, const WatchNotice& notice);
    void fail(const QString& why);
    void report(const QString& why);
    template <typename OnReply>
    void callAsync(const QDBusMessage& call, OnReply onReply);

    QDBusConnection m_bus;
    bool m_busIsOwn = false;  // made by the notifier: it disconnects it once done with it
    Presence m_presence = Presence::Unknown;
    Connecting m_connecting = Connecting::No;
    int m_connections = 0;               // begun so far: a deadline counts for the last one only
    int m_pending = 0;                   // notices on their way to the server, or waiting for a bus
    std::vector<WatchNotice> m_waiting;  // for the connection under way
    QDBusServiceWatcher* m_ownerWatcher = nullptr;
    QString m_capabilitiesOwner;
    QStringList m_capabilities;
    std::map<uint, Issued> m_issued;
};

// body as the server shows it: with & < > escaped where the server reads markup.
QString notificationBody(const std::string& body, const QStringList& capabilities);

}  // namespace lumo

// The notifier of freedesktop desktops: org.freedesktop.Notifications on the session bus.
#pragma once

#include <map>
#include <optional>
#include <string>

#include <QDBusConnection>
#include <QDBusMessage>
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
    explicit DesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);

    // Asks the bus for the server, then sends notice to it. False when the last answer was that
    // there is none, or there is no bus; the question is asked again all the same.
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
    struct Issued {
        QString owner;  // the server's unique name: only it may act on the id
        MacAtIp device;
    };

    void askOwner(std::optional<WatchNotice> notice);
    void withCapabilities(const QString& owner, const WatchNotice& notice);
    void notify(const QString& owner, const WatchNotice& notice);
    void fail(const QString& why);
    void report(const QString& why);
    template <typename OnReply>
    void callAsync(const QDBusMessage& call, OnReply onReply);

    QDBusConnection m_bus;
    Presence m_presence = Presence::Unknown;
    int m_pending = 0;  // notices on their way to the server
    QString m_capabilitiesOwner;
    QStringList m_capabilities;
    std::map<uint, Issued> m_issued;
};

// body as the server shows it: with & < > escaped where the server reads markup.
QString notificationBody(const std::string& body, const QStringList& capabilities);

}  // namespace lumo

#include "app/sessionbus.h"

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include <QPointer>
#include <QString>
#include <QThread>

namespace lumo {

void connectSessionBusLater(QObject* context, std::function<void(const QDBusConnection& bus)> done) {
    // Qt keeps a connection per name for the whole process: each one made here is new.
    static std::atomic<int> made = 0;
    const QString name = QStringLiteral("lumo session bus %1").arg(++made);
    // Where the session says its bus is now; without a word, where libdbus looks by itself.
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    auto connection = std::make_shared<std::optional<QDBusConnection>>();
    QThread* connecting = QThread::create([connection, address, name] {
        *connection = address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                                        : QDBusConnection::connectToBus(address, name);
    });
    // Queued to the caller's thread, where connecting lives, once the connect has returned.
    QObject::connect(connecting, &QThread::finished, connecting,
                     [connecting, connection, context = QPointer<QObject>(context), done = std::move(done)] {
                         connecting->deleteLater();
                         if (context) {
                             done(**connection);
                         } else {
                             QDBusConnection::disconnectFromBus(connection->value().name());
                         }
                     });
    connecting->start();
}

}  // namespace lumo

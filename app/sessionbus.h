// A new connection to the session bus, made off the UI thread: Qt's connect waits for the bus to
// answer, without end when the bus hangs.
#pragma once

#include <functional>

#include <QDBusConnection>
#include <QObject>

namespace lumo {

// Connects to the session bus where the environment says it is now (Qt's own session bus, and
// libdbus, keep the address they began with) under a name of its own, and hands the connection to
// done on context's thread: connected, or not with its lastError(). Never once context is gone.
void connectSessionBusLater(QObject* context, std::function<void(const QDBusConnection& bus)> done);

}  // namespace lumo

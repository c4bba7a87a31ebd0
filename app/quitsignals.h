// SIGTERM, SIGINT and SIGHUP end the window as its close button does: the handler only writes a
// byte to a pipe, and the UI thread, reading it, does the rest.
#pragma once

#include <functional>
#include <string>

class QObject;

namespace lumo {

// From now on the three signals are caught. Call before the application object exists, so that
// none ends the process before the window can close. Returns the error text, empty on success.
std::string catchQuitSignals();

// Once the application exists: onSignal runs on the UI thread at each signal caught, one caught
// before this call included, for as long as owner lives.
void onQuitSignal(QObject* owner, std::function<void()> onSignal);

}  // namespace lumo

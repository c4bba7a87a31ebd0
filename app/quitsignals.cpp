/*
 * Turns quit signals into UI-thread callbacks through a pipe: the handler writes one byte, and a
 * socket notifier on the read end wakes the event loop.
 */
#include "app/quitsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace lumo {
namespace {

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

int g_quitPipe[2] = {-1, -1};  // for the process's life: a handler may write at any moment

extern "C" void writeQuitByte(int) {
    // errno is restored so the interrupted code never sees a value changed by write.
    const int saved = errno;
    const char byte = 1;
    // A full pipe holds a byte already, which is all the reader needs.
    [[maybe_unused]] const ssize_t written = ::write(g_quitPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

std::string catchQuitSignals() {
    // The pipe is made once, and a second call only installs the handlers again; with O_NONBLOCK
    // the handler cannot stall on a full pipe.
    if (g_quitPipe[0] < 0 && ::pipe2(g_quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return std::string("pipe2: ") + std::strerror(errno);
    }
    struct sigaction action {};
    action.sa_handler = writeQuitByte;
    // With SA_RESTART, system calls the signal interrupts resume instead of failing.
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : kQuitSignals) {
        if (::sigaction(signal, &action, nullptr) != 0) {
            return std::string("sigaction: ") + std::strerror(errno);
        }
    }
    return {};
}

void onQuitSignal(QObject* owner, std::function<void()> onSignal) {
    if (g_quitPipe[0] < 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [onSignal = std::move(onSignal)] {
        char drained[64];
        // Reads until empty, so several signals become one call to onSignal and the notifier does
        // not fire again for the same bytes.
        while (::read(g_quitPipe[0], drained, sizeof drained) > 0) {
        }
        onSignal();
    });
}

}  // namespace lumo

/*
 * Swallows input aimed at one window for as long as a blocker lives, using an application-wide
 * event filter. Each blocker installs the filter on construction and removes it on destruction. A
 * file-wide count of live blockers lets callers queue work with whenNoneLive. The queue runs when
 * the last blocker dies, or at once if none lives. Each queued item goes through a zero-delay
 * timer on its context, so it runs after the current event and is skipped if the context was
 * destroyed first.
 */
#include "ui/inputblocker.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace lumo {
namespace {

// Any type not listed, such as paint, resize or close, passes the filter, so the blocked window
// still redraws and can still be closed.
bool isInputEvent(QEvent::Type type) {
    static constexpr QEvent::Type kInputEvents[] = {
        QEvent::MouseButtonPress,
        QEvent::MouseButtonRelease,
        QEvent::MouseButtonDblClick,
        QEvent::MouseMove,
        QEvent::Wheel,
        QEvent::KeyPress,
        QEvent::KeyRelease,
        QEvent::Shortcut,
        QEvent::ShortcutOverride,
        QEvent::HoverEnter,
        QEvent::HoverLeave,
        QEvent::HoverMove,
        QEvent::Enter,
        QEvent::Leave,
        QEvent::ContextMenu,
        QEvent::TouchBegin,
        QEvent::TouchUpdate,
        QEvent::TouchEnd,
        QEvent::TabletPress,
        QEvent::TabletMove,
        QEvent::TabletRelease,
        QEvent::DragEnter,
        QEvent::DragMove,
        QEvent::Drop,
    };
    return std::find(std::begin(kInputEvents), std::end(kInputEvents), type) != std::end(kInputEvents);
}

// Blockers live on the UI thread only.
int g_live = 0;
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> g_whenNoneLive;

void runWhenNoneLive() {
    // The queue is swapped out for an empty one before scheduling, so each entry is scheduled once
    // and nothing stays behind.
    for (auto& [context, run] : std::exchange(g_whenNoneLive, {})) {
        if (context) {
            QTimer::singleShot(0, context, std::move(run));
        }
    }
}

}  // namespace

InputBlocker::InputBlocker(QWidget* window, QObject* parent) : QObject(parent), m_window(window) {
    ++g_live;
    qApp->installEventFilter(this);
}

InputBlocker::~InputBlocker() {
    qApp->removeEventFilter(this);
    // With several blockers alive, only the last one to die releases the queue.
    if (--g_live == 0) {
        runWhenNoneLive();
    }
}

bool InputBlocker::anyLive() {
    return g_live > 0;
}

void InputBlocker::whenNoneLive(QObject* context, std::function<void()> run) {
    g_whenNoneLive.emplace_back(context, std::move(run));
    if (g_live == 0) {
        runWhenNoneLive();
    }
}

bool InputBlocker::eventFilter(QObject* receiver, QEvent* event) {
    if (!isInputEvent(event->type()) || !belongsToWindow(receiver)) {
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();  // claimed, so no shortcut fires
    }
    return true;
}

bool InputBlocker::belongsToWindow(QObject* receiver) const {
    // Once the window is destroyed, the blocker lets every event through.
    if (m_window.isNull()) {
        return false;
    }
    // A widget matches through its top-level window, so every child of the window is blocked. A
    // non-widget receiver matches only the window's own native window handle.
    if (receiver->isWidgetType()) {
        return static_cast<QWidget*>(receiver)->window() == m_window;
    }
    return receiver == m_window->windowHandle();
}

}  // namespace lumo

#include "ui/inputblocker.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace lumo {
namespace {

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

}  // namespace

InputBlocker::InputBlocker(QWidget* window, QObject* parent) : QObject(parent), m_window(window) {
    qApp->installEventFilter(this);
}

InputBlocker::~InputBlocker() {
    qApp->removeEventFilter(this);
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
    if (m_window.isNull()) {
        return false;
    }
    if (receiver->isWidgetType()) {
        return static_cast<QWidget*>(receiver)->window() == m_window;
    }
    return receiver == m_window->windowHandle();
}

}  // namespace lumo

// What lies over a window (a notice, a form, a message) takes its input away: while an
// InputBlocker lives, the window's widgets get no pointer or key input, but the window itself
// can still be closed.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace lumo {

// It filters the whole application because a raised child alone would still let keys and
// shortcuts through to the focused widget, and it catches events at the native window already,
// before a click could move the focus. Qt's own window modality is not used: Qt drops a close
// request for a window that a modal dialog blocks, and a closed window must end the program.
class InputBlocker : public QObject {
public:
    InputBlocker(QWidget* window, QObject* parent);
    ~InputBlocker() override;

    // True while a form, message or notice lies over a window.
    static bool anyLive();
    // Runs run on the event loop once no blocker lives any more (soon, when none does now); nothing
    // when context has gone by then.
    static void whenNoneLive(QObject* context, std::function<void()> run);

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    bool belongsToWindow(QObject* receiver) const;

    QPointer<QWidget> m_window;
};

}  // namespace lumo

#include "ui/toast.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace lumo {
namespace {

constexpr QPoint kToastPosition(300, 30);
constexpr QSize kToastSize(200, 36);
constexpr QSize kBackgroundMinimumSize(120, 36);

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

// Swallows the window's input for as long as it lives. It filters the whole application because
// a raised child alone would still let keys and shortcuts through to the focused widget, and it
// catches events at the native window already, before a click could move the focus.
class InputBlocker : public QObject {
public:
    InputBlocker(QWidget* window, QObject* parent) : QObject(parent), m_window(window) {
        qApp->installEventFilter(this);
    }
    ~InputBlocker() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!isInputEvent(event->type()) || !belongsToWindow(receiver)) {
            return false;
        }
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();  // claimed, so no shortcut fires
        }
        return true;
    }

private:
    bool belongsToWindow(QObject* receiver) const {
        if (m_window.isNull()) {
            return false;
        }
        if (receiver->isWidgetType()) {
            return static_cast<QWidget*>(receiver)->window() == m_window;
        }
        return receiver == m_window->windowHandle();
    }

    QPointer<QWidget> m_window;
};

}  // namespace

void showToast(QWidget* win, const QString& msg) {
    auto* box = new QWidget(win);
    box->setObjectName(QStringLiteral("toast"));
    box->setGeometry(QRect(kToastPosition, kToastSize));

    auto* background = new QWidget(box);
    background->setMinimumSize(kBackgroundMinimumSize);
    background->setAutoFillBackground(true);
    QPalette shade = background->palette();
    shade.setColor(QPalette::Window, QColor(0, 0, 0, 80));
    background->setPalette(shade);
    background->setGeometry(box->rect());

    auto* label = new QLabel(box);
    label->setTextFormat(Qt::PlainText);
    label->setText(msg);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(box->rect());

    new InputBlocker(win, box);
    box->show();
    box->raise();
    // The event loop does the waiting: a sleeping thread could outlive the window.
    QTimer::singleShot(kToastMilliseconds, box, &QObject::deleteLater);
}

}  // namespace lumo

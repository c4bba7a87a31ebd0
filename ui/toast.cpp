#include "ui/toast.h"

#include <algorithm>

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "ui/announce.h"
#include "ui/inputblocker.h"

namespace lumo {
namespace {

constexpr QPoint kToastPosition(300, 30);
constexpr QSize kToastSize(200, 36);
constexpr QSize kBackgroundMinimumSize(120, 36);
constexpr QSize kTextMargins(16, 8);

// 200 × 36 at (300, 30); a longer notice (an export names its file) grows to hold its text, moved
// left as far as it must to stay inside the window.
QRect toastGeometry(const QWidget* win, const QLabel* label) {
    const QSize size = kToastSize.expandedTo(label->sizeHint() + kTextMargins);
    const int x = std::max(0, std::min(kToastPosition.x(), win->width() - size.width()));
    return {QPoint(x, kToastPosition.y()), size};
}

}  // namespace

void showToast(QWidget* win, const QString& msg) {
    auto* box = new QWidget(win);
    box->setObjectName(QStringLiteral("toast"));
    setAccessibleRole(box, QAccessible::AlertMessage);

    auto* background = new QWidget(box);
    background->setMinimumSize(kBackgroundMinimumSize);
    background->setAutoFillBackground(true);
    QPalette shade = background->palette();
    shade.setColor(QPalette::Window, QColor(0, 0, 0, 80));
    background->setPalette(shade);

    auto* label = new QLabel(box);
    label->setTextFormat(Qt::PlainText);
    label->setText(msg);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setAlignment(Qt::AlignCenter);

    box->setGeometry(toastGeometry(win, label));
    background->setGeometry(box->rect());
    label->setGeometry(box->rect());

    new InputBlocker(win, box);
    box->show();
    box->raise();
    announce(box, msg);
    // The event loop does the waiting: a sleeping thread could outlive the window.
    QTimer::singleShot(kToastMilliseconds, box, &QObject::deleteLater);
}

}  // namespace lumo

#include "ui/toast.h"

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

}  // namespace

void showToast(QWidget* win, const QString& msg) {
    auto* box = new QWidget(win);
    box->setObjectName(QStringLiteral("toast"));
    setAccessibleRole(box, QAccessible::AlertMessage);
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
    announce(box, msg);
    // The event loop does the waiting: a sleeping thread could outlive the window.
    QTimer::singleShot(kToastMilliseconds, box, &QObject::deleteLater);
}

}  // namespace lumo

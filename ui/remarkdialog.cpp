#include "ui/remarkdialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/inputblocker.h"

namespace lumo {

RemarkDialog::RemarkDialog(const QString& ip, const QString& remark, const QString& placeholder,
                           QWidget* parent)
    : QDialog(parent),
      m_entry(new QLineEdit(remark)),
      m_cancel(new QPushButton(QStringLiteral("Cancel/取消"))),
      m_save(new QPushButton(QStringLiteral("Save/保存"))) {
    setWindowTitle(QStringLiteral("Remark/备注: ") + ip);
    m_entry->setPlaceholderText(placeholder);  // shown only while the entry is empty
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Remark/备注"), m_entry);

    // Placed by hand: a button box would reorder them by platform.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    for (QPushButton* button : {m_cancel, m_save}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(360);
}

QString RemarkDialog::text() const {
    return m_entry->text();
}

void RemarkDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // On a focused button, Return presses it; in the entry it does nothing.
            if (auto* button = qobject_cast<QPushButton*>(focusWidget());
                button == m_save || button == m_cancel) {
                button->click();
            }
            event->accept();
            return;
        case Qt::Key_Escape: event->accept(); return;
        default: QDialog::keyPressEvent(event);
    }
}

void openRemarkForm(QWidget* parent, const QString& ip, const QString& remark, const QString& placeholder,
                    std::function<void(bool ok, const QString& text)> onResult) {
    auto* dialog = new RemarkDialog(ip, remark, placeholder, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    new InputBlocker(parent, dialog);  // modal over the window, yet the window can still be closed
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, parent, onResult = std::move(onResult)](int result) {
                         parent->activateWindow();  // the keys go back to the window
                         onResult(result == QDialog::Accepted, dialog->text());
                     });
    dialog->show();
    // Qt hands the keyboard to a modal dialog by itself; this one asks for it (a window manager
    // would give it, a bare X server does not).
    dialog->activateWindow();
}

}  // namespace lumo

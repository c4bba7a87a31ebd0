#include "ui/errormessage.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "ui/inputblocker.h"

namespace lumo {

void showErrorMessage(QWidget* window, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Critical, QCoreApplication::translate("lumo", "Error"), text,
                                QMessageBox::Ok, window);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);  // a message box is modal unless told otherwise
    new InputBlocker(window, box);
    QObject::connect(box, &QDialog::finished, window, [window] { window->activateWindow(); });
    box->show();
    box->activateWindow();  // the keyboard, as Qt gives it to a modal dialog
}

}  // namespace lumo

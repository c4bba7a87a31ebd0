/*
 * Builds a dialog that shows an import's summary over a read-only list of verdicts, with a replace
 * check box and Cancel and Import buttons. showVerdicts fills the dialog and enables or disables
 * Import. Accept or reject ends it. Toggling the box only emits replaceToggled and changes nothing
 * in the dialog by itself.
 */
#include "ui/importdialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumo {

ImportDialog::ImportDialog(QWidget* parent)
    : QDialog(parent),
      m_summary(new QLabel),
      m_verdicts(new QPlainTextEdit),
      m_replace(new QCheckBox(QStringLiteral("Replace the remarks devices have/替换设备已有的备注"))),
      m_cancel(new QPushButton(QStringLiteral("Cancel/取消"))),
      m_import(new QPushButton(QStringLiteral("Import/导入"))) {
    setWindowTitle(QStringLiteral("Import known devices/导入已知设备"));
    m_summary->setTextFormat(Qt::PlainText);  // the file's name is the user's
    m_summary->setWordWrap(true);
    m_verdicts->setReadOnly(true);
    m_verdicts->setAccessibleName(QStringLiteral("Verdicts/导入结果"));

    // Placed by hand, as the remark form's: a button box would reorder them by platform. Neither is
    // a default: Return imports nothing by itself.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_replace);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_import);
    // Both flags are cleared because in a dialog an autoDefault button becomes the default while
    // it has focus, so Return would otherwise press whichever of the two is focused.
    for (QPushButton* button : {m_cancel, m_import}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_verdicts, 1);
    layout->addLayout(buttons);

    // The dialog writes nothing itself; its accepted or rejected result is all the caller learns
    // from these buttons.
    connect(m_import, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_replace, &QCheckBox::toggled, this, &ImportDialog::replaceToggled);
    resize(720, 420);
}

void ImportDialog::showVerdicts(const QString& summary, const QStringList& verdicts, bool canImport) {
    m_summary->setText(summary);
    // An empty list leaves the box empty. Import keeps the state canImport last set, and a button
    // starts enabled until the first call.
    m_verdicts->setPlainText(verdicts.join(QChar(u'\n')));
    m_import->setEnabled(canImport);
}

}  // namespace lumo

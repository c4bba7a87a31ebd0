// The verdicts of an import of known devices, shown before anything is written.
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace lumo {

class ImportDialog : public QDialog {
    Q_OBJECT

public:
    explicit ImportDialog(QWidget* parent);

    // summary over the verdicts, one a line, all plain text; canImport enables "Import/导入".
    void showVerdicts(const QString& summary, const QStringList& verdicts, bool canImport);

    QLabel* summary() const { return m_summary; }
    QPlainTextEdit* verdicts() const { return m_verdicts; }
    QCheckBox* replaceChoice() const { return m_replace; }
    QPushButton* importButton() const { return m_import; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    // The user asks for names to replace the remarks devices have, or no longer.
    void replaceToggled(bool replace);

private:
    QLabel* m_summary;
    QPlainTextEdit* m_verdicts;
    QCheckBox* m_replace;
    QPushButton* m_cancel;
    QPushButton* m_import;
};

}  // namespace lumo

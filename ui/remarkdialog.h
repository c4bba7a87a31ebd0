// The form that edits one device's remark.
#pragma once

#include <functional>

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace lumo {

class RemarkDialog : public QDialog {
    Q_OBJECT

public:
    // placeholder shows in the empty entry: the device's name, say.
    RemarkDialog(const QString& ip, const QString& remark, const QString& placeholder, QWidget* parent);

    QString text() const;
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    // Only the two buttons close the form: Return and Escape do not.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_entry;
    QPushButton* m_cancel;
    QPushButton* m_save;
};

// Opens the form over parent, whose input it takes away while it is open; once it has closed,
// onResult gets true for "Save/保存" with the text as typed, false for "Cancel/取消".
void openRemarkForm(QWidget* parent, const QString& ip, const QString& remark, const QString& placeholder,
                    std::function<void(bool ok, const QString& text)> onResult);

}  // namespace lumo

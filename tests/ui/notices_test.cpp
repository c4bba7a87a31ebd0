// The window says what happened and what its marks mean: a remark that could not be saved, an
// export written, the status and presence marks, a history window that fits a small screen.
#include <QLineEdit>
#include <QMessageBox>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include <sys/stat.h>

#include "tests/ui/windowsession.h"
#include "ui/remarkdialog.h"

namespace lumo {

using testing::kSentinel;
using testing::Session;
namespace fs = std::filesystem;

class NoticesTest : public QObject {
    Q_OBJECT

private slots:
    // Each way the file refuses also refuses root, who runs these tests here.
    void aRemarkThatWasNotSavedSaysWhyAndStaysInTheTable() {
        const struct {
            const char* name;
            std::function<void()> prepare;
            QString why;  // empty: the save works and nothing is said
        } cases[] = {
            {"a directory where the file should be",
             [] {
                 fs::remove(kRemarkFileName);
                 fs::create_directory(kRemarkFileName);
             },
             QStringLiteral("not a regular file")},
            {"a file made read-only", [] { ::chmod(kRemarkFileName, 0444); }, QStringLiteral("read-only")},
            {"a link into a directory that is gone",
             [] {
                 fs::remove(kRemarkFileName);
                 fs::create_symlink("gone/device_remarks.json", kRemarkFileName);
             },
             QString::fromLocal8Bit(std::strerror(ENOENT))},
            {"a file that can be written", [] {}, QString()},
        };
        for (const auto& c : cases) {
            QGuiApplication::clipboard()->setText(kSentinel);
            Session s;
            QVERIFY(s.scanAndWait());
            c.prepare();
            s.clickCell(2, 4);
            RemarkDialog* dialog = nullptr;
            QTRY_VERIFY((dialog = s.window().findChild<RemarkDialog*>()) != nullptr);
            QTest::keyClicks(dialog->findChild<QLineEdit*>(), QStringLiteral("router <hall>"));
            QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
            QTRY_VERIFY(s.window().findChild<RemarkDialog*>() == nullptr);

            QCOMPARE(s.cell(2, 2), QStringLiteral("router <hall>"));
            QCOMPARE(s.state->remarks.at("02:00:00:00:01:02"), std::string("router <hall>"));
            auto* box = s.window().findChild<QMessageBox*>();
            if (c.why.isEmpty()) {
                QVERIFY2(box == nullptr, c.name);
                QCOMPARE(loadRemarks().at("02:00:00:00:01:02"), std::string("router <hall>"));
                continue;
            }
            QVERIFY2(box != nullptr && box->isVisible(), c.name);
            QCOMPARE(box->textFormat(), Qt::PlainText);
            QCOMPARE(
                box->text(),
                QStringLiteral("Remark not saved/备注未保存: %1: %2")
                    .arg(QDir::current().absoluteFilePath(QStringLiteral("device_remarks.json")), c.why));
            s.clickCell(1, 0);  // the message takes the window's input until it is dismissed
            QCOMPARE(QGuiApplication::clipboard()->text(), kSentinel);
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            QTRY_VERIFY(s.window().findChild<QMessageBox*>() == nullptr);
            s.clickCell(1, 0);
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("198.51.100.11"));
        }
    }
};

}  // namespace lumo

QTEST_MAIN(lumo::NoticesTest)
#include "notices_test.moc"

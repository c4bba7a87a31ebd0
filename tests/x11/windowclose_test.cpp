// Closing the main window through the window system while the remark form or the "no interface"
// message lies over it ends the program at once, with status 0, saving nothing. The request is
// the one a title bar's close button sends (WM_DELETE_WINDOW): QWidget::close() would bypass the
// path where Qt drops a close for a window that a modal dialog blocks. And the form, which is not
// Qt-modal, still gets the keyboard from a bare X server.
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <cstdio>

#include "app/startup.h"
#include "store/remarkfile.h"
#include "tests/support/fakeprogram.h"
#include "tests/support/fakescan.h"
#include "tests/support/tempdir.h"
#include "tests/ui/windowsession.h"
#include "ui/devicetableview.h"
#include "ui/remarkdialog.h"

namespace lumo {
namespace {

constexpr const char* kWithFormFlag = "--with-remark-form";
constexpr const char* kWithMessageFlag = "--with-no-interface-message";

// Prints the main window's X id once what should lie over it shows, so the parent can close it.
void announceWhenShown(WindowState& state, const std::function<QWidget*()>& over) {
    auto* poll = new QTimer(state.myWindow.get());
    QObject::connect(poll, &QTimer::timeout, poll, [&state, over, poll] {
        if (QWidget* widget = over(); widget != nullptr && widget->isVisible()) {
            poll->stop();
            std::printf("%llu\n", static_cast<unsigned long long>(state.myWindow->winId()));
            std::fflush(stdout);
        }
    });
    poll->start(50);
}

[[noreturn]] void runChild(int argc, char** argv, bool withForm) {
    StartupSeams seams;
    seams.listInterfaces = [withForm] {
        return withForm ? Interfaces{{"eth0 (198.51.100.1)"}, {{"eth0 (198.51.100.1)", "198.51.100."}}, {}}
                        : Interfaces{};
    };
    seams.scan.sweep = testing::FakeSweep::of(std::make_shared<testing::FakeSweep>());
    seams.scan.lookUpNames = testing::fakeNames();
    seams.openHistory = nullptr;
    runLumo(argc, argv, seams, [withForm](WindowState& state) {
        if (!withForm) {
            announceWhenShown(state, [&state] { return state.myWindow->findChild<QMessageBox*>(); });
            return;
        }
        state.scanBtn->click();
        auto* poll = new QTimer(state.myWindow.get());
        QObject::connect(poll, &QTimer::timeout, poll, [&state, poll] {
            if (state.table->isVisible()) {
                poll->stop();
                emit state.table->editRequested(1, 4);
            }
        });
        poll->start(20);
        announceWhenShown(state, [&state] { return state.myWindow->findChild<RemarkDialog*>(); });
    });
}

}  // namespace

class WindowCloseTest : public QObject {
    Q_OBJECT

private slots:
    // Qt gives the keyboard to a modal dialog by itself; the form, not modal, must ask for it, or a
    // keyboard user on a bare X server (or one whose window manager does not focus new windows)
    // would type into the blocked window.
    void theFormTakesTheKeyboard() {
        testing::Session s;
        QVERIFY(s.scanAndWait());
        s.window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.window()));
        emit s.table().editRequested(1, 4);
        RemarkDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = s.window().findChild<RemarkDialog*>()) != nullptr);
        QTRY_COMPARE(QApplication::activeWindow(), dialog);
        QCOMPARE(QApplication::focusWidget(), dialog->findChild<QLineEdit*>());
        dialog->cancelButton()->click();
        QTRY_COMPARE(QApplication::activeWindow(), &s.window());
    }

    void closingTheWindowOverADialogEndsTheProgram_data() {
        QTest::addColumn<QString>("flag");
        QTest::newRow("remark form open") << QString::fromLatin1(kWithFormFlag);
        QTest::newRow("no-interface message open") << QString::fromLatin1(kWithMessageFlag);
    }

    void closingTheWindowOverADialogEndsTheProgram() {
        QFETCH(QString, flag);
        testing::InTempDir cwd;
        testing::FakeProgram arp("arp", "echo '? (198.51.100.11) at 02:00:00:00:01:01 [ether] on eth0'");
        saveRemarks({{"02:00:00:00:01:01", "printer"}});
        const std::string before = testing::readFile(kRemarkFileName);

        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {flag});
        QVERIFY(child.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine(), 10000);
        const QString window = QString::fromLatin1(child.readLine()).trimmed();

        QElapsedTimer sinceClose;
        sinceClose.start();
        QCOMPARE(QProcess::execute(QStringLiteral(LUMO_WMDELETE), {window}), 0);
        QVERIFY2(child.waitForFinished(1000), "still running a second after the close request");
        QVERIFY(sinceClose.elapsed() < 1000);
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(testing::readFile(kRemarkFileName), before);
    }
};

}  // namespace lumo

int main(int argc, char** argv) {
    if (argc > 1 &&
        (std::string(argv[1]) == lumo::kWithFormFlag || std::string(argv[1]) == lumo::kWithMessageFlag)) {
        lumo::runChild(argc, argv, std::string(argv[1]) == lumo::kWithFormFlag);
    }
    QApplication app(argc, argv);
    lumo::WindowCloseTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "windowclose_test.moc"

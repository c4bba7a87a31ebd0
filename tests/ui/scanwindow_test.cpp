// The window as a user drives it: scan, copy, the notice, remarks. The sweep is a fake that sends
// no packet and arp is a script of ours, so nothing here touches a network.
#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include "app/historycontrol.h"
#include "app/scancontrol.h"
#include "app/startup.h"
#include "discovery/devicelist.h"
#include "discovery/probehelper.h"
#include "store/remarkfile.h"
#include "tests/support/fakeprogram.h"
#include "tests/support/fakescan.h"
#include "tests/ui/closemidscan.h"
#include "tests/ui/windowsession.h"
#include "ui/devicetablemodel.h"
#include "ui/devicetableview.h"
#include "ui/remarkdialog.h"

#include <sqlite3.h>
#include <cstdio>

namespace lumo {

// Each of these flags, given as the first argument, makes main run this same binary as a child
// that opens the window with a history in its working directory and closes it once the flag's
// moment comes. The close tests below start such children and judge them only by exit status,
// output, timing and the files they leave.
constexpr const char* kCloseIdleFlag = "--close-idle";
constexpr const char* kCloseAfterScanFlag = "--close-after-scan";
constexpr const char* kCloseAfterReadFlag = "--close-after-history-read";
constexpr const char* kCloseWhileLockedFlag = "--close-while-history-locked";
constexpr const char* kQuitFromHistoryFlag = "--quit-from-history-window";  // Ctrl+Q there

using testing::kSentinel;
using testing::Session;

// The slots run in declaration order under QTest::qExec from main. Each one builds its own
// Session, so no window, model or sweep state carries over from one test to the next.
class ScanWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test. Because the clipboard starts with kSentinel, a test that finds
    // kSentinel still there knows that nothing was copied. An empty string cannot serve that
    // purpose, since an empty remark really is copied.
    void init() { QGuiApplication::clipboard()->setText(kSentinel); }

    // Holds the sweep so the scan stays in its progress phase. The test checks the busy layout,
    // then releases the sweep and checks the table that replaces it. In that table, row 0 carries
    // the header texts and rows 1 to 3 the three devices.
    void scanSwitchesLayoutAndShowsTheTableOnlyAtTheStatus() {
        Session s;
        QVERIFY(QTest::qWaitForWindowExposed(&s.window()));
        // The progress bar does not exist before the first scan; pressing Scan creates it.
        QVERIFY(s.window().findChild<QProgressBar*>() == nullptr);
        // hold keeps the fake sweep from finishing until release, so the test can inspect the
        // layout while the scan is in progress.
        s.sweep->hold();
        s.pressScan();

        QProgressBar* bar = s.state->ProgressBarInfinite;
        QLabel* label = s.state->progressLabel;
        QVERIFY(bar && label);
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 0);  // indeterminate
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), QString());
        QVERIFY(!s.table().isVisible());
        // The widgets are stacked top to bottom: selector, then button, then bar. Strict
        // comparisons mean none of them overlap.
        QVERIFY(s.state->ifaceSelect->geometry().bottom() < s.state->scanBtn->geometry().top());
        QVERIFY(s.state->scanBtn->geometry().bottom() < bar->geometry().top());

        // Every per-address record has gone through the relay; the window must not have changed.
        QTRY_COMPARE(s.sweep->recordsSent.load(), 254);
        // This gives queued per-record relays time to reach the window. The three checks after it
        // show that no single record brought in the table or set the label text early.
        QTest::qWait(100);
        QVERIFY(bar->isVisible());
        QCOMPARE(label->text(), QString());
        QVERIFY(!s.table().isVisible());

        // The sweep ends here, and only now may the table appear and the bar and label hide.
        s.sweep->release();
        QTRY_VERIFY(s.table().isVisible());
        QVERIFY(!bar->isVisible());
        QVERIFY(!label->isVisible());
        // Four rows: the header row plus one row for each of the three devices in the fake ARP
        // output.
        QCOMPARE(s.state->tableModel->rowCount(), 4);
        const QStringList header = {"IP", "MAC", "Remark/备注", "Status", "Edit/编辑"};
        for (int column = 0; column < 5; ++column) {
            QCOMPARE(s.cell(0, column), header[column]);
        }
        QCOMPARE(s.cell(1, 0), QStringLiteral("198.51.100.11"));
        QCOMPARE(s.cell(1, 1), QStringLiteral("02:00:00:00:01:01"));
        QCOMPARE(s.cell(1, 2), QStringLiteral("printer"));
        // ✅ marks a device that answered the sweep. Row 3's 🔴 below marks one that did not.
        QCOMPARE(s.cell(1, 3), QStringLiteral("✅"));
        QCOMPARE(s.cell(2, 0), QStringLiteral("198.51.100.12"));
        QCOMPARE(s.cell(2, 2), QString());
        QCOMPARE(s.cell(3, 0), QStringLiteral("198.51.100.16"));
        QCOMPARE(s.cell(3, 3), QStringLiteral("🔴"));
    }

    // Five column widths summing to 680 pixels, with the header row taller (36) than a device row
    // (28). The last check shows that the columns fit without a horizontal scroll bar.
    void sizesFollowTheLayout() {
        Session s;
        QVERIFY(s.scanAndWait());
        const int widths[] = {180, 180, 200, 80, 40};
        for (int column = 0; column < 5; ++column) {
            QCOMPARE(s.table().columnWidth(column), widths[column]);
        }
        QCOMPARE(s.table().rowHeight(0), 36);
        QCOMPARE(s.table().rowHeight(3), 28);
        QVERIFY(!s.table().horizontalScrollBar()->isVisible());
    }

    // The string is the body of the fake arp script, so arp exits with status 1. The failure text
    // goes into the label, the bar stays, no table is shown and no devices are kept.
    void arpFailureKeepsTheBarAndSaysSo() {
        Session s("exit 1");
        s.pressScan();
        QTRY_COMPARE(s.state->progressLabel->text(), QStringLiteral("读取 ARP 表失败"));
        QVERIFY(s.state->ProgressBarInfinite->isVisible());
        QVERIFY(!s.table().isVisible());
        QVERIFY(s.state->devices.empty());
    }

    // The sweep reports that it sent no probe and that nothing answered. The label then carries a
    // plain-text warning with the setcap command for the helper, and every status shows 🔴. The
    // helper path is single-quoted for a shell: /opt/lumo's/lumo-probe becomes
    // '/opt/lumo'\''s/lumo-probe'.
    void aScanThatCouldSendNoProbeSaysSoAboveTheTable() {
        Session s;
        s.sweep->answering = {};
        s.sweep->probesSent = false;
        setProbeHelperPath("/opt/lumo's/lumo-probe");  // a helper found, with a path a shell must have quoted
        const bool scanned = s.scanAndWait();
        // Reset before the QVERIFY, because a failing QVERIFY returns at once and would leave the
        // helper path set for every later test.
        setProbeHelperPath(std::nullopt);
        QVERIFY(scanned);
        QLabel* label = s.state->progressLabel;
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(),
                 QStringLiteral("Online status could not be checked: no probe could be sent by "
                                "lumo/无法检查在线状态：lumo 无法发送探测: sudo setcap "
                                "cap_net_raw+ep '/opt/lumo'\\''s/lumo-probe'"));
        QVERIFY(label->wordWrap());
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // The label's bottom edge, mapped into window coordinates, is at or above the table's top
        // edge, so the warning sits over the table and not beside it.
        QVERIFY(label->mapTo(&s.window(), QPoint(0, label->height())).y() <=
                s.table().mapTo(&s.window(), QPoint(0, 0)).y());
        QVERIFY(!s.state->ProgressBarInfinite->isVisible());
        QCOMPARE(s.cell(1, 3), QStringLiteral("🔴"));

        // Once probes go out again, the next completed scan hides the warning.
        s.sweep->probesSent = true;
        QVERIFY(s.scanAndWait());
        QVERIFY(!s.state->progressLabel->isVisible());
    }

    // With arp sleeping for 60 seconds, the scan must give up by itself. It must fail in under 7
    // seconds, and the wait allows 8 so that the elapsed-time check, not the wait, reports a scan
    // that is too slow. After the failure, a new press must start a second sweep with a fresh bar.
    void anArpThatNeverEndsFailsTheScanAndTheNextPressScansAgain() {
        Session s("sleep 60");
        s.pressScan();
        QElapsedTimer waited;
        waited.start();
        QTRY_COMPARE_WITH_TIMEOUT(s.state->progressLabel->text(), QStringLiteral("读取 ARP 表失败"), 8000);
        QVERIFY(waited.elapsed() < 7000);
        QProgressBar* failedBar = s.state->ProgressBarInfinite;
        s.pressScan();
        QTRY_COMPARE(s.sweep->calls.load(), 2);
        QVERIFY(s.state->ProgressBarInfinite.data() != failedBar);
    }

    // While the held scan runs, a second press neither replaces the bar nor calls the sweep again.
    // Once the scan ends, pressing Scan works as usual and builds a new bar.
    void aPressDuringAScanIsIgnored() {
        Session s;
        s.sweep->hold();
        s.pressScan();
        QProgressBar* firstBar = s.state->ProgressBarInfinite;
        s.pressScan();
        QCOMPARE(s.state->ProgressBarInfinite.data(), firstBar);
        s.sweep->release();
        QTRY_VERIFY(s.table().isVisible());
        QCOMPARE(s.sweep->calls.load(), 1);

        QVERIFY(s.scanAndWait());
        QCOMPARE(s.sweep->calls.load(), 2);
        QVERIFY(s.state->ProgressBarInfinite.data() != firstBar);
    }

    // An empty remark is an empty, non-null string, so it is copied and the notice shows.
    // QString() is null and marks the cells that copy nothing: header row cells and status cells.
    void selectingACellCopiesItsText_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("copied");  // null: nothing is copied and no notice shows
        QTest::newRow("ip") << 1 << 0 << QStringLiteral("198.51.100.11");
        QTest::newRow("mac") << 1 << 1 << QStringLiteral("02:00:00:00:01:01");
        QTest::newRow("remark") << 1 << 2 << QStringLiteral("printer");
        QTest::newRow("empty remark") << 2 << 2 << QStringLiteral("");
        QTest::newRow("header") << 0 << 1 << QString();
        QTest::newRow("status") << 1 << 3 << QString();
        QTest::newRow("edit header") << 0 << 4 << QString();
    }

    // Each row scans once, clicks one cell and checks that the click selected it. It then checks
    // both the clipboard and whether a notice is present.
    void selectingACellCopiesItsText() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, copied);
        Session s;
        QVERIFY(s.scanAndWait());
        s.clickCell(row, column);
        QCOMPARE(s.table().selectedCell(), QPoint(row, column));
        if (copied.isNull()) {
            QCOMPARE(QGuiApplication::clipboard()->text(), kSentinel);
            QVERIFY(s.toast() == nullptr);
        } else {
            QCOMPARE(QGuiApplication::clipboard()->text(), copied);
            QVERIFY(s.toast() != nullptr);
        }
    }

    // After the notice is gone, a click on the already selected cell copies nothing. The selection
    // also survives a rescan. Only moving the selection elsewhere, even to a status cell that
    // copies nothing, lets the same cell copy again.
    void theSameCellCopiesAgainOnlyAfterAnother() {
        Session s;
        QVERIFY(s.scanAndWait());
        s.clickCell(1, 0);
        // The test waits out the notice first, so that the notice's input block cannot be why the
        // second click copies nothing.
        QVERIFY(s.waitToastGone());
        QGuiApplication::clipboard()->setText(kSentinel);
        s.clickCell(1, 0);
        QCOMPARE(QGuiApplication::clipboard()->text(), kSentinel);
        QVERIFY(s.toast() == nullptr);

        // The selection outlives a new scan too.
        QVERIFY(s.scanAndWait());
        s.clickCell(1, 0);
        QCOMPARE(QGuiApplication::clipboard()->text(), kSentinel);

        s.clickCell(1, 3);  // a status cell: copies nothing, but moves the selection
        s.clickCell(1, 0);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("198.51.100.11"));
    }

    // While the notice is up, clicks, arrow keys, Space and the Scan button all have no effect:
    // the selection, the clipboard and the sweep count stay as they were. Once the notice is gone,
    // a click copies again.
    void theNoticeBlocksInputForOneAndAHalfSeconds() {
        Session s;
        QVERIFY(s.scanAndWait());
        QElapsedTimer shown;
        s.clickCell(1, 1);
        shown.start();
        QWidget* toast = s.toast();
        QVERIFY(toast);
        QCOMPARE(toast->geometry(), QRect(300, 30, 200, 36));
        QLabel* label = toast->findChild<QLabel*>();
        QCOMPARE(label->text(), QStringLiteral("✅ Copy Success/复制成功"));
        QVERIFY(label->font().bold());
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QGuiApplication::clipboard()->setText(kSentinel);

        s.clickCell(2, 0);
        s.table().setFocus();
        QTest::keyClick(&s.table(), Qt::Key_Down);
        QTest::keyClick(&s.table(), Qt::Key_Space);
        QTest::mouseClick(s.state->scanBtn, Qt::LeftButton);
        QCOMPARE(s.table().selectedCell(), QPoint(1, 1));
        QCOMPARE(QGuiApplication::clipboard()->text(), kSentinel);
        QCOMPARE(s.sweep->calls.load(), 1);

        QVERIFY(s.waitToastGone());
        // The timer starts just after the click that raised the notice. The 1400 ms bound
        // therefore leaves 100 ms of slack under the stated one and a half seconds.
        QVERIFY2(shown.elapsed() >= 1400, qPrintable(QString::number(shown.elapsed())));
        s.clickCell(2, 0);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("198.51.100.12"));
    }

    // Arrow keys move only the current index, so nothing is copied: starting from (1,0), Down
    // gives (2,0) and Right gives (2,1). Space then copies that cell, the MAC in row 2.
    void arrowsMoveTheFocusAndSpaceSelects() {
        Session s;
        QVERIFY(s.scanAndWait());
        s.table().setFocus();
        s.table().setCurrentIndex(s.state->tableModel->index(1, 0));
        QTest::keyClick(&s.table(), Qt::Key_Down);
        QTest::keyClick(&s.table(), Qt::Key_Right);
        QCOMPARE(QGuiApplication::clipboard()->text(), kSentinel);
        QCOMPARE(s.table().currentIndex(), s.state->tableModel->index(2, 1));
        QTest::keyClick(&s.table(), Qt::Key_Space);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("02:00:00:00:01:02"));
    }

    // A click on the Edit column goes to its button, which opens the remark dialog for that row's
    // IP, so no cell is selected and nothing is copied. Return and Escape leave the dialog open;
    // only Save closes it. The text is kept exactly as typed, markup included, and stored under
    // the device's MAC.
    void editingARemark() {
        Session s;
        QVERIFY(s.scanAndWait());
        s.clickCell(1, 4);
        QCOMPARE(s.table().selectedCell(), QPoint(-1, -1));  // the button took the tap
        QCOMPARE(QGuiApplication::clipboard()->text(), kSentinel);

        RemarkDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = s.window().findChild<RemarkDialog*>()) != nullptr);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Remark/备注: 198.51.100.11"));
        // The window cannot take this click while the dialog is open, which the unchanged
        // clipboard proves.
        s.clickCell(1, 0);  // the form takes the window's input while it is open
        QCOMPARE(QGuiApplication::clipboard()->text(), kSentinel);
        QLineEdit* entry = dialog->findChild<QLineEdit*>();
        QCOMPARE(entry->text(), QStringLiteral("printer"));
        QVERIFY(dialog->cancelButton()->geometry().right() < dialog->saveButton()->geometry().left());

        entry->setFocus();
        entry->selectAll();
        QTest::keyClicks(entry, QStringLiteral("<b>lobby</b> "));
        entry->insert(QStringLiteral("打印机"));  // arrives through an input method, not as key presses
        QTest::keyClick(entry, Qt::Key_Return);
        QTest::keyClick(entry, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());

        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(s.window().findChild<RemarkDialog*>() == nullptr);
        const RemarkMap expected = {{"02:00:00:00:01:01", "<b>lobby</b> 打印机"}};
        QCOMPARE(s.state->remarks, expected);
        QCOMPARE(loadRemarks(), expected);
        QCOMPARE(s.cell(1, 2), QStringLiteral("<b>lobby</b> 打印机"));

        // After a rescan the remark follows the MAC.
        QVERIFY(s.scanAndWait());
        QCOMPARE(s.cell(1, 2), QStringLiteral("<b>lobby</b> 打印机"));
    }

    // Cancel must leave the cell, the in-memory map and the remark file's bytes unchanged. Saving
    // an emptied field keeps the MAC in the file with an empty remark instead of dropping the
    // entry.
    void cancelChangesNothingAndAnEmptyRemarkIsKept() {
        Session s;
        QVERIFY(s.scanAndWait());
        const std::string fileBefore = testing::readFile(kRemarkFileName);

        s.clickCell(3, 4);
        RemarkDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = s.window().findChild<RemarkDialog*>()) != nullptr);
        QTest::keyClicks(dialog->findChild<QLineEdit*>(), QStringLiteral("typed then cancelled"));
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(s.window().findChild<RemarkDialog*>() == nullptr);
        QCOMPARE(s.cell(3, 2), QString());
        QCOMPARE(s.state->remarks.size(), 1u);
        QCOMPARE(testing::readFile(kRemarkFileName), fileBefore);

        s.clickCell(1, 4);
        QTRY_VERIFY((dialog = s.window().findChild<RemarkDialog*>()) != nullptr);
        dialog->findChild<QLineEdit*>()->clear();
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(s.window().findChild<RemarkDialog*>() == nullptr);
        QCOMPARE(loadRemarks(), (RemarkMap{{"02:00:00:00:01:01", ""}}));
        QCOMPARE(s.cell(1, 2), QString());
    }

    // QAbstractItemModelTester watches every signal the model emits through two scans and turns
    // any inconsistency into a QtTest failure.
    void modelStaysConsistentThroughScans() {
        Session s;
        QAbstractItemModelTester tester(s.state->tableModel,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(s.scanAndWait());
        QVERIFY(s.scanAndWait());
        QCOMPARE(s.state->tableModel->rowCount(), 4);
    }

    // Runs this binary as a child with arp sleeping for 5 seconds. Closing mid-scan must end the
    // child normally with status 0 in under 3 seconds, which is before arp could have finished.
    // The merged output must not mention "terminate", as a std::terminate call would.
    void closingTheWindowMidScanExitsAtOnceWithStatusZero() {
        testing::InTempDir cwd;
        testing::FakeProgram arp("arp", "sleep 5");
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(testing::kCloseMidScanFlag)});
        QVERIFY(child.waitForStarted());
        QElapsedTimer running;
        running.start();
        QVERIFY(child.waitForFinished(10000));
        const QByteArray output = child.readAll();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, output.constData());
        QVERIFY2(!output.contains("terminate"), output.constData());
        QVERIFY2(running.elapsed() < 3000, qPrintable(QString::number(running.elapsed())));
    }

    // With nothing using the history, a close leaves the database alone, without its journals, and
    // with all that was recorded.
    void closingWithTheHistoryIdleLeavesNoJournal_data() {
        // devicesKept is the number of devices the history must hold afterwards. Only the row that
        // scans records any.
        QTest::addColumn<QString>("flag");
        QTest::addColumn<int>("devicesKept");
        QTest::newRow("never scanned") << QString::fromLatin1(kCloseIdleFlag) << 0;
        QTest::newRow("after a scan and its names") << QString::fromLatin1(kCloseAfterScanFlag) << 3;
        QTest::newRow("after the history window's read") << QString::fromLatin1(kCloseAfterReadFlag) << 0;
        QTest::newRow("Ctrl+Q in the history window") << QString::fromLatin1(kQuitFromHistoryFlag) << 0;
    }

    // After the child exits, the database file must exist with neither its -wal nor its -shm file
    // beside it. A fresh History opened on the same directory must still work and hold the
    // expected number of devices under the 198.51.100. prefix.
    void closingWithTheHistoryIdleLeavesNoJournal() {
        QFETCH(QString, flag);
        QFETCH(int, devicesKept);
        testing::InTempDir cwd;
        testing::FakeProgram arp("arp", testing::kArpOutput);
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {flag});
        QVERIFY(child.waitForFinished(10000));
        const QByteArray output = child.readAll();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, output.constData());
        QVERIFY(QFile::exists(kHistoryFileName));
        for (const char* journal : {"-wal", "-shm"}) {
            QVERIFY2(!QFile::exists(QString::fromLatin1(kHistoryFileName) + journal), journal);
        }
        History history;
        QVERIFY(history.isOn());
        QCOMPARE(history.knownDevices("198.51.100.").size(), static_cast<std::size_t>(devicesKept));
    }

    // The scan's record waits for a lock that another connection holds: the close does not wait.
    void closingWhileTheHistoryWaitsForALockEndsAtOnce() {
        // The child prints "closing" just before it closes the window. From that line on, the
        // child has one second to exit normally with status 0, even though its history write is
        // still waiting for another connection's lock.
        testing::InTempDir cwd;
        testing::FakeProgram arp("arp", testing::kArpOutput);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kCloseWhileLockedFlag)});
        QVERIFY(child.waitForStarted());
        // Reads until a whole line is there or 10 seconds pass with no output, so that readLine
        // below sees the full "closing" line.
        while (!child.canReadLine() && child.waitForReadyRead(10000)) {
        }
        QCOMPARE(child.readLine().trimmed(), QByteArray("closing"));
        QElapsedTimer sinceClose;
        sinceClose.start();
        // The child may already have exited by the time this check runs.
        QVERIFY(child.state() == QProcess::NotRunning || child.waitForFinished(10000));
        QVERIFY2(sinceClose.elapsed() < 1000, qPrintable(QString::number(sinceClose.elapsed())));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(History().isOn());  // the journal left behind is the next start's to recover
    }

    // The fake arp writes its own pid ($$) and that of a background sleep ($!) to arp.pid, then
    // waits for the sleep. After the child exits, each pid must be gone or left a zombie, which
    // shows in /proc/<pid>/stat as " Z " right after the parenthesised command name.
    void closingTheWindowWhileArpRunsEndsArpToo() {
        testing::InTempDir cwd;
        testing::FakeProgram arp("arp", "echo $$ > arp.pid; sleep 60 & echo $! >> arp.pid; wait");
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(testing::kCloseDuringArpFlag)});
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitCode(), 0);
        const QStringList pids =
            QString::fromStdString(testing::readFile("arp.pid")).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(pids.size(), 2);  // arp and what it started
        for (const QString& pid : pids) {
            QTRY_VERIFY2(
                !QFile::exists("/proc/" + pid) ||
                    QString::fromStdString(testing::readFile(("/proc/" + pid + "/stat").toStdString()))
                        .contains(") Z "),
                qPrintable(pid));
        }
    }
};

}  // namespace lumo

// The world of a window that is closed mid-scan, with sweep as its sweep.
lumo::StartupSeams closingWorld(lumo::SweepFunction sweep) {
    // A single interface, eth0, with the prefix 198.51.100., plus fake name lookups and no
    // history. The third Interfaces element, the error, is empty.
    lumo::StartupSeams seams;
    seams.scan.lookUpNames = lumo::testing::fakeNames();
    seams.openHistory = nullptr;
    seams.listInterfaces = [] {
        return lumo::Interfaces{{"eth0 (198.51.100.1)"}, {{"eth0 (198.51.100.1)", "198.51.100."}}, {}};
    };
    seams.scan.sweep = std::move(sweep);
    return seams;
}

namespace lumo {

// The child of the close tests with a history in the working directory: closed once flag's moment
// has come.
[[noreturn]] void runAndCloseWithHistory(int argc, char** argv, const std::string& flag) {
    // Unlike closingWorld, this opens a History in the working directory. runLumo hands the
    // started WindowState to the lambda, which arranges the close for the given flag.
    StartupSeams seams = closingWorld(testing::FakeSweep::of(std::make_shared<testing::FakeSweep>()));
    seams.openHistory = [] { return std::make_unique<History>(); };
    runLumo(argc, argv, seams, [flag](WindowState& state) {
        QMainWindow* window = state.myWindow.get();
        // BEGIN IMMEDIATE on a second connection takes SQLite's write lock, so the scan's write to
        // the history has to wait for it. The close comes 300 ms after the press, while that write
        // is still waiting.
        if (flag == kCloseWhileLockedFlag) {
            sqlite3* other = nullptr;  // held until the end: the record waits for it
            sqlite3_open_v2(kHistoryFileName, &other, SQLITE_OPEN_READWRITE, nullptr);
            sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            state.scanBtn->click();
            QTimer::singleShot(300, window, [window] {
                std::printf("closing\n");
                // The flush is needed because stdout to a pipe is buffered. Without it, the parent
                // could not read "closing" at the moment of the close.
                std::fflush(stdout);
                window->close();
            });
            return;
        }
        if (flag == kCloseAfterScanFlag) {
            state.scanBtn->click();
        } else if (flag == kCloseAfterReadFlag || flag == kQuitFromHistoryFlag) {
            openHistoryWindow(state);
        }
        // Every 20 ms, checks whether no scan is running (none started, or ended) and the history
        // worker is idle. Only then does it close the window, or send Ctrl+Q to the history
        // window's table, so the close always meets an idle history.
        auto* poll = new QTimer(window);
        QObject::connect(poll, &QTimer::timeout, window, [&state, window, flag] {
            const bool scanEnded = !state.scan || state.scan->ended();
            if (!scanEnded || !state.historyWorker->idle()) {
                return;
            }
            if (flag == kQuitFromHistoryFlag) {
                QTest::keyClick(state.historyWindow->table(), Qt::Key_Q, Qt::ControlModifier);
            } else {
                window->close();
            }
        });
        poll->start(20);
    });
}

}  // namespace lumo

int main(int argc, char** argv) {
    // Runs a child role when the first argument names one. runAndCloseWithHistory never returns.
    for (const char* flag : {lumo::kCloseIdleFlag, lumo::kCloseAfterScanFlag, lumo::kCloseAfterReadFlag,
                             lumo::kCloseWhileLockedFlag, lumo::kQuitFromHistoryFlag}) {
        if (argc > 1 && std::string(argv[1]) == flag) {
            lumo::runAndCloseWithHistory(argc, argv, flag);
        }
    }
    if (argc > 1 && std::string(argv[1]) == lumo::testing::kCloseMidScanFlag) {
        // Probes that wait like real ones, sending nothing.
        lumo::testing::runAndCloseMidScan(argc, argv, closingWorld(lumo::testing::slowSilentSweep));
    }
    if (argc > 1 && std::string(argv[1]) == lumo::testing::kCloseDuringArpFlag) {
        // A sweep that ends at once.
        lumo::testing::runAndCloseMidScan(
            argc, argv,
            closingWorld(lumo::testing::FakeSweep::of(std::make_shared<lumo::testing::FakeSweep>())));
    }
    // Without a child flag, the binary runs the test slots. The QApplication must exist first
    // because every Session builds widgets.
    QApplication app(argc, argv);
    lumo::ScanWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "scanwindow_test.moc"

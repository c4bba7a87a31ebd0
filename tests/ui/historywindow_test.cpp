// The device history window as a user meets it after two scans with the network changed in between.
#include <sqlite3.h>
#include <sys/stat.h>
#include <atomic>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "app/historycontrol.h"
#include "app/importcontrol.h"
#include "app/tableactions.h"
#include "tests/ui/windowsession.h"
#include "ui/historywindow.h"
#include "ui/importdialog.h"

namespace lumo {

using testing::Session;

namespace {

// One line in the form of Linux `arp -a` output, which the Session's arp command reads from a
// file.
std::string arpLine(const std::string& ip, const std::string& mac) {
    return "? (" + ip + ") at " + mac + " [ether] on eth0\n";
}

}  // namespace

class HistoryWindowTest : public QObject {
    Q_OBJECT

    // Two scans: .9 and .12 first, then .9 and .13; .12 is gone, .13 is new.
    static HistoryWindow* afterTwoScans(Session& s, const std::string& list) {
        testing::writeFile(list, arpLine("198.51.100.9", "02:00:00:00:01:01") +
                                     arpLine("198.51.100.12", "02:00:00:00:01:02"));
        if (!s.scanAndWait()) {
            return nullptr;
        }
        testing::writeFile(list, arpLine("198.51.100.9", "02:00:00:00:01:01") +
                                     arpLine("198.51.100.13", "02:00:00:00:01:03"));
        if (!s.scanAndWait()) {
            return nullptr;
        }
        return s.openHistoryWithRows();
    }

    // Ctrl+H in the main window, and the history window it opens (rows or none).
    static HistoryWindow* openedByCtrlH(Session& s) {
        // The shortcut only reaches the active window, so activation is awaited first. Null is
        // returned if the window never becomes active.
        s.window().activateWindow();
        if (!QTest::qWaitForWindowActive(&s.window())) {
            return nullptr;
        }
        QTest::keyClick(&s.window(), Qt::Key_H, Qt::ControlModifier);
        HistoryWindow* window = nullptr;
        (void)QTest::qWaitFor([&] { return (window = s.window().findChild<HistoryWindow*>()) != nullptr; },
                              5000);
        return window;
    }

    static QString cell(HistoryWindow* window, int row, int column) {
        return window->table()->model()->index(row, column).data().toString();
    }

    static QStringList column(HistoryWindow* window, int column) {
        QStringList values;
        for (int row = 0; row < window->table()->model()->rowCount(); ++row) {
            values << cell(window, row, column);
        }
        return values;
    }

    static void clickHeader(HistoryWindow* window, int section) {
        QHeaderView* header = window->table()->horizontalHeader();
        // Clicks 5 px into the section at half the header's height, so it hits the section and not
        // its edge.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    }

    // The menu a right click at the widget's point at opens.
    static QMenu* menuAt(HistoryWindow* window, QWidget* widget, const QPoint& at) {
        // The event is sent straight to the widget with the Mouse reason, so no real pointer is
        // needed.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &event);
        QMenu* shown = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                // As in the main window, the last visible menu wins, so a closed menu that has not
                // been deleted yet is skipped.
                for (QMenu* menu : window->findChildren<QMenu*>()) {
                    shown = menu->isVisible() ? menu : shown;
                }
                return shown != nullptr;
            },
            2000);
        return shown;
    }

    static QMenu* menuOn(HistoryWindow* window, int row) {
        QTableView* table = window->table();
        // The menu for a row opens at the centre of the row's first cell.
        return menuAt(window, table->viewport(), table->visualRect(table->model()->index(row, 0)).center());
    }

    static QStringList textsOf(QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions()) {
            texts << action->text();
        }
        return texts;
    }

    // The import's item of a menu, chosen; then its dialog, once it shows.
    static ImportDialog* chooseImport(HistoryWindow* window, QMenu* menu) {
        // A null menu, or one with no import item, gives null. The caller's QVERIFY then fails
        // instead of crashing.
        QAction* import = menu != nullptr ? actionOf(menu, kImportAction) : nullptr;
        if (import == nullptr) {
            return nullptr;
        }
        import->trigger();
        menu->close();
        ImportDialog* dialog = nullptr;
        (void)QTest::qWaitFor([&] { return (dialog = window->findChild<ImportDialog*>()) != nullptr; }, 2000);
        // A dialog that exists but is hidden does not count.
        return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
    }

    // The rows of network_devices for mac, as "last_seen_ms gone".
    static QStringList knownRows(const std::string& path, const std::string& mac) {
        sqlite3* db = nullptr;
        // The database is opened read-only, straight from the file, apart from the app's own
        // connection.
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(db, "SELECT last_seen_ms, gone FROM network_devices WHERE mac = ?1", -1, &rows,
                           nullptr);
        sqlite3_bind_text(rows, 1, mac.c_str(), -1, SQLITE_TRANSIENT);
        QStringList found;
        while (sqlite3_step(rows) == SQLITE_ROW) {
            // Each row becomes its two integers joined by a space. For example, "0 1" means
            // last_seen_ms 0 and gone 1.
            found << QStringLiteral("%1 %2")
                         .arg(sqlite3_column_int64(rows, 0))
                         .arg(sqlite3_column_int64(rows, 1));
        }
        sqlite3_finalize(rows);
        sqlite3_close(db);
        return found;
    }

    static QAction* actionOf(QMenu* menu, const char* text) {
        for (QAction* action : menu->actions()) {
            if (action->text() == QString::fromUtf8(text)) {
                return action;
            }
        }
        return nullptr;
    }

private slots:
    void sortsFiltersScopesAndForgets() {
        testing::TempDir dir;
        const std::string list = dir.file("arp-list");
        // The Session runs `cat` on the list file as its arp command and keeps its history in the
        // temporary directory.
        Session s(("cat '" + list + "'").c_str(), dir.file(kHistoryFileName));
        HistoryWindow* window = afterTwoScans(s, list);
        QVERIFY(window != nullptr);
        QVERIFY(window->isVisible());
        // Three devices seen across the two scans: .9 in both, .12 in the first only, .13 in the
        // second only.
        QCOMPARE(window->table()->model()->rowCount(), 3);

        // Addresses sort by their octets, not as text: .9 before .12.
        clickHeader(window, HistoryLastIp);
        const QStringList ascending = column(window, HistoryLastIp);
        clickHeader(window, HistoryLastIp);
        const QStringList descending = column(window, HistoryLastIp);
        QStringList expected{"198.51.100.9", "198.51.100.12", "198.51.100.13"};
        // Which way the first click sorts is not assumed. The expected list is flipped to match,
        // but it stays numeric either way. Sorting as text would put .12 and .13 before .9.
        if (ascending != expected) {
            std::swap(expected[0], expected[2]);
        }
        QCOMPARE(ascending, expected);
        std::reverse(expected.begin(), expected.end());
        QCOMPARE(descending, expected);
        clickHeader(window, HistoryScans);
        const QStringList scans = column(window, HistoryScans);
        // .9 was seen in both scans and the others in one, so the counts are 2,1,1 in one order or
        // the reverse.
        QVERIFY2(scans == (QStringList{"1", "1", "2"}) || scans == (QStringList{"2", "1", "1"}),
                 qPrintable(scans.join(',')));
        // Two scans, so the strip holds two marks.
        QCOMPARE(cell(window, 0, HistoryPresence).size(), 2);

        // The filter matches any column but the strip, whatever the case. Two colons: a time in the
        // rows ("yyyy-MM-dd HH:mm") holds one, so whatever the clock says only the MAC can match.
        window->filterField()->setFocus();
        QTest::keyClicks(window->filterField(), QStringLiteral("00:01:03"));
        QCOMPARE(column(window, HistoryMac), QStringList{"02:00:00:00:01:03"});
        window->filterField()->clear();
        QTest::keyClicks(window->filterField(), QStringLiteral("PRINTER"));
        QCOMPARE(column(window, HistoryMac), QStringList{"02:00:00:00:01:01"});  // by the remark of .9
        window->filterField()->clear();

        // Index 1 keeps only the device that is new (.13) and index 2 only the one that is gone
        // (.12). Index 0 shows all of them again.
        window->scopeChoice()->setCurrentIndex(1);
        QCOMPARE(column(window, HistoryMac), QStringList{"02:00:00:00:01:03"});
        window->scopeChoice()->setCurrentIndex(2);
        QCOMPARE(column(window, HistoryMac), QStringList{"02:00:00:00:01:02"});
        window->scopeChoice()->setCurrentIndex(0);

        // Forget, once confirmed: the history goes, the remark stays.
        clickHeader(window, HistoryMac);
        // The first click's direction is unknown, so a second click is made if 02:00:00:00:01:01
        // is not at the top.
        if (cell(window, 0, HistoryMac) != QStringLiteral("02:00:00:00:01:01")) {
            clickHeader(window, HistoryMac);
        }
        QMenu* menu = menuOn(window, 0);
        QVERIFY(menu != nullptr);
        QStringList texts;
        for (QAction* action : menu->actions()) {
            texts << action->text();
        }
        QCOMPARE(texts, (QStringList{"Copy MAC/复制 MAC", "Wake up/唤醒", "Open web page/打开网页",
                                     "Export CSV…/导出 CSV…", "Import known devices…/导入已知设备…",
                                     "Forget/忘记", "Tell me when it leaves or returns/离开或回来时通知我"}));
        // Forget is triggered but only asks. Nothing changes until Yes is clicked.
        for (QAction* action : menu->actions()) {
            if (action->text() == QString::fromUtf8(kForgetAction)) {
                action->trigger();
            }
        }
        menu->close();
        QMessageBox* ask = nullptr;
        QTRY_VERIFY((ask = window->findChild<QMessageBox*>()) != nullptr);
        QTest::mouseClick(ask->button(QMessageBox::Yes), Qt::LeftButton);
        QTRY_COMPARE(window->table()->model()->rowCount(), 2);
        QVERIFY(!column(window, HistoryMac).contains(QStringLiteral("02:00:00:00:01:01")));
        // The remark "printer" for .9 still loads after the forget, so remarks are stored apart
        // from the history.
        QCOMPARE(loadRemarks().at("02:00:00:00:01:01"), std::string("printer"));

        QTest::keyClick(&s.window(), Qt::Key_H, Qt::ControlModifier);
        // A second Ctrl+H must not add another history window.
        QCOMPARE(s.window().findChildren<HistoryWindow*>().size(), 1);  // one window at a time
    }

    // A directory other users can write to is no place for the history: the window says so.
    void aHistoryThatIsOffSaysWhy() {
        testing::TempDir dir;
        // 0775 makes the directory writable by its group. The window reports this, and no history
        // file is created.
        QVERIFY(::chmod(dir.path().c_str(), 0775) == 0);
        Session s(testing::kArpOutput, dir.file(kHistoryFileName));
        HistoryWindow* window = openedByCtrlH(s);
        QVERIFY(window != nullptr);
        QVERIFY(window->isVisible());
        // The table is hidden and the historyOff label takes its place.
        QVERIFY(!window->table()->isVisible());
        auto* said = window->findChild<QLabel*>(QStringLiteral("historyOff"));
        QVERIFY(said != nullptr && said->isVisible());
        QCOMPARE(said->text(), QStringLiteral("Device history is off/设备历史已关闭: "
                                              "the directory is writable by other users"));
        QVERIFY(!QFileInfo::exists(QString::fromStdString(dir.file(kHistoryFileName))));
    }

    // The verdicts first; Cancel writes nothing, Import writes the remarks and the history's marks.
    void importsKnownDevicesOnceTheVerdictsAreSeen() {
        testing::TempDir dir;
        const std::string list = dir.file("arp-list");
        const std::string history = dir.file(kHistoryFileName);
        Session s(("cat '" + list + "'").c_str(), history);
        HistoryWindow* window = afterTwoScans(s, list);
        QVERIFY(window != nullptr);
        const std::string devices = dir.file("reservations.csv");
        testing::writeFile(devices,
                           "MAC,Name\n02:00:00:00:01:02,nas\n02:00:00:00:01:01,office printer\n"
                           "02:00:00:00:01:09,tv\nff:ff:ff:ff:ff:ff,all\n");
        int asked = 0;
        s.state->chooseImportFile = [&](QWidget* parent) {
            ++asked;
            // The stub answers only when asked with the history window as parent; any other parent
            // gets an empty path. `asked` counts the calls.
            return parent == window ? QString::fromStdString(devices) : QString();
        };
        const RemarkMap before = loadRemarks();

        // Off the rows, the menu holds what the window does as a whole.
        QTableView* table = window->table();
        // Five pixels above the viewport's bottom edge is below the three rows. The next line
        // proves that no row is there.
        const QPoint belowTheRows(10, table->viewport()->height() - 5);
        QVERIFY(!table->indexAt(belowTheRows).isValid());
        QMenu* menu = menuAt(window, table->viewport(), belowTheRows);
        QVERIFY(menu != nullptr);
        QCOMPARE(textsOf(menu),
                 (QStringList{"Export CSV…/导出 CSV…", "Import known devices…/导入已知设备…"}));
        ImportDialog* dialog = chooseImport(window, menu);
        QVERIFY(dialog != nullptr);
        QCOMPARE(asked, 1);
        // Of the four data lines, 01:02 and 01:09 are added. 01:01 is unchanged because the
        // default keeps its remark "printer". The broadcast MAC is skipped.
        QCOMPARE(dialog->summary()->text(),
                 QStringLiteral("reservations.csv — CSV: 2 added/已添加, 0 changed/已更改, "
                                "1 unchanged/未变, 1 skipped/已跳过"));
        QCOMPARE(
            dialog->verdicts()->toPlainText().split(QChar(u'\n')),
            (QStringList{
                "line 2: added/已添加 02:00:00:00:01:02 “nas”",
                "line 3: unchanged/未变 02:00:00:00:01:01 keeps/保留 “printer”, not/而不是 “office printer”",
                "line 4: added/已添加 02:00:00:00:01:09 “tv”",
                "line 5: skipped/已跳过: a group or broadcast MAC/组播或广播 MAC ff:ff:ff:ff:ff:ff"}));
        QVERIFY(dialog->importButton()->isEnabled());
        QCOMPARE(loadRemarks(), before);  // nothing written while the verdicts show
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(window->findChild<ImportDialog*>() == nullptr);
        QCOMPARE(loadRemarks(), before);
        // The job is posted behind anything queued before it. Once it runs, a write caused by
        // Cancel would already have landed, so the empty result for 01:09 means nothing was
        // written.
        std::atomic<bool> drained = false;  // behind whatever the worker was given before
        s.state->historyWorker->post([&drained](History&) { drained = true; });
        QTRY_VERIFY(drained);
        QVERIFY(knownRows(history, "02:00:00:00:01:09").isEmpty());

        // Again from a row, replacing this time.
        dialog = chooseImport(window, menuOn(window, 0));
        QVERIFY(dialog != nullptr);
        QTest::mouseClick(dialog->replaceChoice(), Qt::LeftButton);
        QVERIFY(dialog->replaceChoice()->isChecked());
        QVERIFY(dialog->verdicts()->toPlainText().contains(
            QStringLiteral("line 3: changed/已更改 02:00:00:00:01:01 “printer” → “office printer”")));
        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
        QTRY_VERIFY(window->findChild<ImportDialog*>() == nullptr);
        QCOMPARE(loadRemarks(), (RemarkMap{{"02:00:00:00:01:01", "office printer"},
                                           {"02:00:00:00:01:02", "nas"},
                                           {"02:00:00:00:01:09", "tv"}}));
        QWidget* toast = nullptr;
        QTRY_VERIFY((toast = window->findChild<QWidget*>(QStringLiteral("toast"))) != nullptr);
        QCOMPARE(toast->findChild<QLabel*>()->text(),
                 QStringLiteral("✅ Imported/已导入: 2 added/已添加, 1 changed/已更改"));
        // 01:09 was never scanned, so its new history row holds last_seen_ms 0 with gone set.
        QTRY_COMPARE(knownRows(history, "02:00:00:00:01:09"), QStringList{"0 1"});
        QCOMPARE(knownRows(history, "02:00:00:00:01:02").size(), 1);  // seen before: its own row stays
        // 01:02 was seen in a scan and keeps that one row; the import does not add a second row or
        // overwrite it with "0 1".
        QVERIFY(knownRows(history, "02:00:00:00:01:02").front() != QStringLiteral("0 1"));
        QTRY_VERIFY(column(window, HistoryRemark).contains(QStringLiteral("nas")));
        // Main-table row 1 is .9, which now shows the replaced remark.
        QCOMPARE(s.cell(1, ColumnRemark), QStringLiteral("office printer"));  // the main table's .9
    }

    // With the history off there is no table, yet the window's menu imports into the remarks.
    void importsIntoTheRemarksWithTheHistoryOff() {
        testing::TempDir dir;
        QVERIFY(::chmod(dir.path().c_str(), 0775) == 0);
        Session s(testing::kArpOutput, dir.file(kHistoryFileName));
        HistoryWindow* window = openedByCtrlH(s);
        QVERIFY(window != nullptr);
        auto* said = window->findChild<QLabel*>(QStringLiteral("historyOff"));
        QVERIFY(said != nullptr);
        const std::string notes = dir.file("notes.txt");
        const std::string ethers = dir.file("ethers");
        testing::writeFile(notes, "call the plumber\n");
        testing::writeFile(ethers, "02:00:00:00:01:06 camera\n");
        std::string offered = notes;
        s.state->chooseImportFile = [&](QWidget*) { return QString::fromStdString(offered); };

        // The right click lands on the historyOff label, because there is no table to click.
        QMenu* menu = menuAt(window, said, said->rect().center());
        QVERIFY(menu != nullptr);
        QCOMPARE(textsOf(menu), QStringList{"Import known devices…/导入已知设备…"});
        actionOf(menu, kImportAction)->trigger();
        menu->close();
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = window->findChild<QMessageBox*>()) != nullptr);
        // The unreadable file's full path appears in the message. No verdict dialog opens for it.
        QCOMPARE(
            box->text(),
            QStringLiteral("Import failed/导入失败: %1: no known format of devices/不是已知的设备文件格式")
                .arg(QString::fromStdString(notes)));
        QVERIFY(window->findChild<ImportDialog*>() == nullptr);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(window->findChild<QMessageBox*>() == nullptr);

        offered = ethers;
        // An ethers line of MAC then name imports here even with the history off. The history file
        // still does not exist afterwards.
        ImportDialog* dialog = chooseImport(window, menuAt(window, said, said->rect().center()));
        QVERIFY(dialog != nullptr);
        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
        QTRY_COMPARE(loadRemarks().count("02:00:00:00:01:06"), std::size_t{1});
        QCOMPARE(loadRemarks().at("02:00:00:00:01:06"), std::string("camera"));
        QVERIFY(!QFileInfo::exists(QString::fromStdString(dir.file(kHistoryFileName))));
    }

    void wakeUpIsOfferedOnlyWhileAnInterfaceHoldsTheNetwork() {
        testing::TempDir dir;
        const std::string list = dir.file("arp-list");
        Session s(("cat '" + list + "'").c_str(), dir.file(kHistoryFileName));
        HistoryWindow* window = afterTwoScans(s, list);
        QVERIFY(window != nullptr);

        // No interface on the network now: the item says why it cannot be used.
        QMenu* menu = menuOn(window, 0);
        QVERIFY(menu != nullptr);
        QAction* wake = actionOf(menu, kWakeAction);
        QVERIFY(wake != nullptr);
        QVERIFY(!wake->isEnabled());
        QVERIFY(menu->toolTipsVisible());
        QVERIFY2(wake->toolTip().contains(QStringLiteral("当前没有位于 198.51.100.0/24 的网卡")),
                 qPrintable(wake->toolTip()));
        menu->close();

        // One there now (the loopback, so that the packet stays on this machine).
        s.state->findWakeRoute = [](const std::string&) {
            return WakeRouteLookup{WakeRoute{"lo", {127, 0, 0, 1}, {127, 0, 0, 1}}, {}, {}};
        };
        menu = menuOn(window, 0);
        QVERIFY(menu != nullptr);
        wake = actionOf(menu, kWakeAction);
        QVERIFY(wake != nullptr && wake->isEnabled());
        // From no active item, the first Down reaches Copy MAC and the second reaches Wake up, the
        // second item. Return then triggers it.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QCOMPARE(menu->activeAction(), wake);
        QTest::keyClick(menu, Qt::Key_Return);
        QWidget* toast = nullptr;
        QTRY_VERIFY((toast = window->findChild<QWidget*>(QStringLiteral("toast"))) != nullptr);
        QCOMPARE(toast->findChild<QLabel*>()->text(), QString::fromUtf8(kWakeNotice));
    }
};

}  // namespace lumo

QTEST_MAIN(lumo::HistoryWindowTest)
#include "historywindow_test.moc"

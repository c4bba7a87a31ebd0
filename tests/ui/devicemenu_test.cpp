// The table's context menu and the MAC cell's maker, as a user reaches them: a right click through
// the window, the Menu key, and the export's file on disk.
#include <QMenu>
#include <QMessageBox>
#include <QToolTip>
#include <QtTest>

#include "app/tableactions.h"
#include "tests/support/temphome.h"
#include "tests/ui/windowsession.h"

namespace lumo {

using testing::kSentinel;
using testing::Session;

// Each slot runs against its own Session: a window that scans the canned arp output. Menus are
// found among the window's children, not through the application.
class DeviceMenuTest : public QObject {
    Q_OBJECT

private:
    // The menu on screen; a closed one may linger until the event loop deletes it.
    static QMenu* openMenu(Session& s) {
        // Every visible menu is kept and the last one wins. A menu that was closed but not yet
        // deleted is skipped because it is hidden. On a timeout this stays null, and the callers
        // check for that.
        QMenu* shown = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (QMenu* menu : s.window().findChildren<QMenu*>()) {
                    shown = menu->isVisible() ? menu : shown;
                }
                return shown != nullptr;
            },
            2000);
        return shown;
    }

    // The item is matched on its whole text, both languages included. A name that matches no item
    // fails the test and reports the name it looked for.
    static void choose(QMenu* menu, const char* text) {
        for (QAction* action : menu->actions()) {
            if (action->text() == QString::fromUtf8(text)) {
                action->trigger();
                // The menu is closed by hand because trigger() only runs the action; it does not
                // dismiss the menu the way a click would.
                menu->close();
                return;
            }
        }
        QFAIL(text);
    }

private slots:
    // Each test starts with the sentinel on the clipboard, so any change to it proves that
    // something was copied.
    void init() { QGuiApplication::clipboard()->setText(kSentinel); }

    void aRightClickOpensTheMenuAndNeitherSelectsNorCopies() {
        Session s;
        QVERIFY(s.scanAndWait());
        QVERIFY(QTest::qWaitForWindowExposed(&s.window()));
        // Through the native window, as the window system delivers it: Qt makes the context-menu
        // event from the press itself.
        const QPoint cell = s.table().viewport()->mapTo(&s.window(), s.table().cellRect(2, 0).center());
        // The click goes to the native window handle at a point mapped into window coordinates.
        // Row 2's cell centre is first mapped from viewport coordinates.
        QTest::mouseClick(s.window().windowHandle(), Qt::RightButton, {}, cell);
        QMenu* menu = openMenu(s);
        QVERIFY(menu != nullptr);
        QStringList texts;
        for (QAction* action : menu->actions()) {
            texts << action->text();
        }
        QCOMPARE(texts, (QStringList{"Copy row/复制行", "Export CSV…/导出 CSV…", "Device history…/设备历史…",
                                     "Watch this network/监视此网络",
                                     "Tell me when it leaves or returns/离开或回来时通知我"}));
        // The clipboard still holds the sentinel and no cell is selected (-1, -1): the right click
        // only opened the menu.
        QCOMPARE(QGuiApplication::clipboard()->text(), kSentinel);
        QCOMPARE(s.table().selectedCell(), QPoint(-1, -1));

        // The remark is both saved and written into the device's state. The copy is expected to
        // show this text with its tab and newline turned into spaces: "tab here and a line".
        saveRemarks({{"02:00:00:00:01:02", "tab\there\nand a line"}});
        s.state->devices[1].Remark = "tab\there\nand a line";
        choose(menu, kCopyRowAction);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("198.51.100.12\t02:00:00:00:01:02\ttab here and a line\ttrue"));
        // A copy shows a toast; it is only checked to exist.
        QVERIFY(s.toast() != nullptr);

        // Pasted into a spreadsheet, each field is a cell: one that could start a formula is guarded.
        s.state->devices[1].Remark = "ok;=cmd|' /C calc'!A0";
        // Only the remark field gains a leading apostrophe. The address, MAC and "true" are copied
        // as before.
        choose(menu, kCopyRowAction);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("198.51.100.12\t02:00:00:00:01:02\t'ok;=cmd|' /C calc'!A0\ttrue"));
    }

    void theMenuKeyPutsTheMenuAtTheCurrentCell() {
        Session s;
        QVERIFY(s.scanAndWait());
        // Two Down presses move the current cell onto the row whose rectangle cellRect(2, 0)
        // returns. That rectangle's centre is where the menu is expected.
        QTest::keyClick(&s.table(), Qt::Key_Down);  // the current cell: row 1, column 0
        QTest::keyClick(&s.table(), Qt::Key_Down);
        const QPoint cell = s.table().viewport()->mapToGlobal(s.table().cellRect(2, 0).center());
        // A keyboard-reason event carrying the fixed point (5, 5). A menu that lands near the
        // cell, not near (5, 5), shows that the table places it by the current cell.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), QPoint(5, 5));
        QApplication::sendEvent(&s.table(), &menuKey);
        QMenu* menu = openMenu(s);
        QVERIFY(menu != nullptr);
        // 40 is the allowed Manhattan distance, in pixels, between the menu's top-left corner and
        // the cell centre. Both are in global coordinates.
        QVERIFY2((menu->pos() - cell).manhattanLength() < 40, "the menu is not at the current cell");
        menu->close();

        // Shift+F10 must open the menu too, without a synthetic event.
        QTest::keyClick(&s.table(), Qt::Key_F10, Qt::ShiftModifier);
        QVERIFY(openMenu(s) != nullptr);
    }

    void exportWritesTheListAndAFailureSaysWhy() {
        Session s;
        QVERIFY(s.scanAndWait());
        QString suggested;
        const QString path = QDir::current().filePath(QStringLiteral("devices.csv"));
        // The file dialog is replaced by a stub. It records the offered name and answers with
        // devices.csv in the working directory.
        s.state->chooseExportFile = [&](QWidget*, const QString& offered) {
            suggested = offered;
            return path;
        };
        exportDevices(*s.state);
        // The offered name is lumo-devices- followed by eight digits, a dash, six digits and .csv.
        // Only the shape is checked, so the clock does not matter.
        QVERIFY2(QFileInfo(suggested).fileName().contains(
                     QRegularExpression(QStringLiteral("^lumo-devices-\\d{8}-\\d{6}\\.csv$"))),
                 qPrintable(suggested));
        const std::string csv = testing::readFile(path.toStdString());
        QCOMPARE(csv.substr(0, 3), std::string("\xEF\xBB\xBF"));  // a byte-order mark first
        // The 46 bytes after the mark are the header: six quoted names separated by commas, ending
        // in CRLF. (4+1)+(5+1)+(8+1)+(8+1)+(8+1)+6+2 = 46.
        QCOMPARE(csv.substr(3, 46),
                 std::string("\"IP\",\"MAC\",\"Remark\",\"Online\",\"Vendor\",\"Name\"\r\n"));
        // Every field of a data row is quoted, including "true" and the empty name. The vendor
        // appears here in lower case.
        QVERIFY(csv.find("\"198.51.100.11\",\"02:00:00:00:01:01\",\"printer\",\"true\",\"locally "
                         "administered\",\"\"\r\n") != std::string::npos);

        // A path whose directory does not exist, so the write fails.
        s.state->chooseExportFile = [](QWidget*, const QString&) {
            return QStringLiteral("/nonexistent/dir/x.csv");
        };
        exportDevices(*s.state);
        QMessageBox* box = nullptr;
        // QTRY_VERIFY keeps polling until the message box exists or the timeout passes.
        QTRY_VERIFY((box = s.window().findChild<QMessageBox*>()) != nullptr);
        QVERIFY2(box->text().startsWith(QStringLiteral("Export failed/导出失败: ")), qPrintable(box->text()));
    }

    // Not the working directory, which the menu's launcher keeps in ~/.local/share/lumo: the user's
    // documents folder (as the desktop names it) where it is there, else home.
    void theExportStartsInTheDocumentsFolder_data() {
        // Each row gives the user-dirs text, the folder to create and the expected folder under
        // home. An empty expected folder means home itself.
        QTest::addColumn<QString>("userDirs");  // the desktop's names of the user's folders; empty: none
        QTest::addColumn<QString>("made");      // the folder made in the home directory; empty: none
        QTest::addColumn<QString>("offeredIn");
        QTest::newRow("Documents") << ""
                                   << "Documents"
                                   << "Documents";
        QTest::newRow("no Documents: home") << ""
                                            << ""
                                            << "";
        QTest::newRow("the desktop's name for it") << "XDG_DOCUMENTS_DIR=\"$HOME/文档\""
                                                   << "文档"
                                                   << "文档";
        // The desktop names 文档, but only Documents exists. The offer then falls back to home, not
        // to Documents.
        QTest::newRow("the desktop's, missing: home") << "XDG_DOCUMENTS_DIR=\"$HOME/文档\""
                                                      << "Documents"
                                                      << "";
    }

    void theExportStartsInTheDocumentsFolder() {
        QFETCH(QString, userDirs);
        QFETCH(QString, made);
        QFETCH(QString, offeredIn);
        // The temporary home that every expected path below is built from.
        testing::InTempHome home;
        if (!userDirs.isEmpty()) {
            // The line is written as the desktop's user-dirs file, with $HOME kept literal in the
            // text.
            testing::writeFile(home.file(".config/user-dirs.dirs"), userDirs.toStdString() + "\n");
        }
        if (!made.isEmpty()) {
            QVERIFY(QDir(QString::fromStdString(home.path().string())).mkdir(made));
        }
        Session s;
        QVERIFY(s.scanAndWait());
        QString offered;
        s.state->chooseExportFile = [&](QWidget*, const QString& suggested) {
            offered = suggested;
            return QString();  // cancelled: nothing is written
        };
        exportDevices(*s.state);
        const QFileInfo file(offered);
        // Only the directory is compared. The file name is checked separately by its pattern,
        // because it carries the time.
        QCOMPARE(file.absolutePath(), QDir(QString::fromStdString(home.path().string())).filePath(offeredIn));
        QVERIFY2(file.fileName().contains(
                     QRegularExpression(QStringLiteral("^lumo-devices-\\d{8}-\\d{6}\\.csv$"))),
                 qPrintable(offered));
        QVERIFY(!file.exists());
        QVERIFY(s.toast() == nullptr);
    }

    void theMacCellNamesItsMaker() {
        Session s;
        QVERIFY(s.scanAndWait());
        // The maker's name only appears once the vendor list has loaded, which happens
        // asynchronously; QTRY waits for it.
        QTRY_VERIFY(s.state->vendors->loaded());
        const QModelIndex mac = s.state->tableModel->index(1, 1);
        // Model row 1, column 1 holds MAC 02:00:00:00:01:01. Its leading 02 marks it as locally
        // administered, and that is the maker text shown here.
        QCOMPARE(mac.data(Qt::ToolTipRole).toString(), QStringLiteral("Locally administered/本地管理地址"));
        QCOMPARE(mac.data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("Locally administered/本地管理地址"));
        QCOMPARE(s.cell(1, 1), QStringLiteral("02:00:00:00:01:01"));  // the cell itself is as arp printed it
    }
};

}  // namespace lumo

// QTEST_MAIN builds the application object that the window and clipboard need, then runs every
// private slot in order.
QTEST_MAIN(lumo::DeviceMenuTest)
#include "devicemenu_test.moc"

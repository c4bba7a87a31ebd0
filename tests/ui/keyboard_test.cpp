// The window for keyboard users, with keys as they arrive: focus moves by Tab from the window's
// start, the current cell by the arrows, never by setting them in code.
#include <QLineEdit>
#include <QtTest>

#include "tests/ui/windowsession.h"
#include "ui/remarkdialog.h"

namespace lumo {

using testing::kSentinel;
using testing::Session;

// Each private slot is one test, and each builds its own Session, so no window, focus or scan
// result carries over from one test to the next.
class KeyboardTest : public QObject {
    Q_OBJECT

private:
    // Tabs from wherever the focus is until it reaches widget; false after too many.
    static bool tabTo(QWidget* widget, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Eight presses bound the walk so that a widget Tab can never reach gives false rather
        // than a hang. Focus is checked before each press, so a widget that already has focus is
        // reached with no press at all.
        for (int presses = 0; presses < 8; ++presses) {
            if (QApplication::focusWidget() == widget) {
                return true;
            }
            // The key goes to the focused widget, or to the active window while nothing has focus,
            // so that the first press still lands inside the window.
            QTest::keyClick(
                QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow(),
                Qt::Key_Tab, modifiers);
        }
        // One last check, because the eighth press may be the one that reached the widget.
        return QApplication::focusWidget() == widget;
    }

    // Moves the current cell from the first cell to (row, column) with the arrow keys.
    static void arrowTo(Session& s, int row, int column) {
        // The walk assumes the current cell starts at (0, 0) and moves down first, then right. For
        // example, arrowTo(s, 1, 4) sends one Down and four Right presses and expects the current
        // index to be row 1, column 4.
        for (int i = 0; i < row; ++i) {
            QTest::keyClick(&s.table(), Qt::Key_Down);
        }
        for (int i = 0; i < column; ++i) {
            QTest::keyClick(&s.table(), Qt::Key_Right);
        }
        // A failing QCOMPARE returns only from this helper. The test has already been marked
        // failed, but the caller goes on running.
        QCOMPARE(s.table().currentIndex().row(), row);
        QCOMPARE(s.table().currentIndex().column(), column);
    }

    // The window is activated before anything else so that later key clicks reach a focused
    // window. Null, either when it never becomes active or when the scan fails, lets
    // QVERIFY(started(s)) stop the test there.
    static Session* started(Session& s) {
        s.window().activateWindow();
        if (!QTest::qWaitForWindowActive(&s.window()) || !s.scanAndWait()) {
            return nullptr;
        }
        return &s;
    }

private slots:
    // QtTest runs init before every test function and every data row. Leaving the sentinel on the
    // clipboard lets a test tell "nothing was copied" apart from any text a copy could put there.
    void init() { QGuiApplication::clipboard()->setText(kSentinel); }

    // One Tab into the table must be followed by a Tab that leaves it, not one that moves across
    // its cells. Shift+Tab from the table must land on scanBtn, the widget just before the table
    // in tab order.
    void tabEntersAndLeavesTheTable() {
        Session s;
        QVERIFY(started(s));
        QVERIFY(tabTo(&s.table()));
        QTest::keyClick(&s.table(), Qt::Key_Tab);
        QVERIFY2(QApplication::focusWidget() != &s.table(), "Tab walked the cells instead of leaving");
        QVERIFY(tabTo(&s.table()));
        QTest::keyClick(&s.table(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), s.state->scanBtn);
    }

    // Each data row runs the test below once, with the key it names.
    void spaceOrReturnOnAnEditCellOpensTheFormAndItsButtonsTakeReturn_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Return") << int(Qt::Key_Return);
    }

    void spaceOrReturnOnAnEditCellOpensTheFormAndItsButtonsTakeReturn() {
        QFETCH(int, key);
        Session s;
        QVERIFY(started(s));
        QVERIFY(tabTo(&s.table()));
        // Row 1, column 4 is the edit cell of the first device row, the same cell the copy test's
        // "edit" row uses.
        arrowTo(s, 1, 4);
        QTest::keyClick(&s.table(), Qt::Key(key));
        RemarkDialog* dialog = nullptr;
        // The dialog appears through the event loop, so QTRY_VERIFY polls, assigning the dialog as
        // it goes.
        QTRY_VERIFY((dialog = s.window().findChild<RemarkDialog*>()) != nullptr);
        // The title carries the row's IP address. The clipboard still holding the sentinel shows
        // that the key opened the form without copying the cell.
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Remark/备注: 198.51.100.11"));
        QCOMPARE(QGuiApplication::clipboard()->text(), kSentinel);

        // Focus starts in the form's line edit, so the typed text is appended to the existing
        // remark.
        QTRY_VERIFY(QApplication::focusWidget() == dialog->findChild<QLineEdit*>());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" (keys)"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // in the entry: nothing
        QVERIFY(dialog->isVisible());
        // Only Return on the Save button accepts the form, and the form then closes and is gone
        // from the window's children.
        QVERIFY(tabTo(dialog->saveButton()));
        QTest::keyClick(dialog->saveButton(), Qt::Key_Return);
        QTRY_VERIFY(s.window().findChild<RemarkDialog*>() == nullptr);
        // The saved file maps the row's MAC to the old remark "printer" followed by the typed "
        // (keys)".
        QCOMPARE(loadRemarks(), (RemarkMap{{"02:00:00:00:01:01", "printer (keys)"}}));
    }

    void theFocusedEditCellShowsAFrame() {
        Session s;
        QVERIFY(started(s));
        QVERIFY(tabTo(&s.table()));
        // The walk stops one cell short, at (1, 3). The edit cell (1, 4) is grabbed first while
        // unfocused, then again after one Right press makes it current. The two images must
        // differ.
        arrowTo(s, 1, 3);
        const QRect edit = s.table().cellRect(1, 4);
        const QImage unfocused = s.table().viewport()->grab(edit).toImage();
        QTest::keyClick(&s.table(), Qt::Key_Right);
        const QImage focused = s.table().viewport()->grab(edit).toImage();
        QVERIFY(focused != unfocused);
    }

    // An empty "copied" value means the clipboard must keep the sentinel and no notice must
    // appear. The IP, MAC and remark cells copy their text, while the status cell, the edit cell
    // and the header row copy nothing.
    void copyKeysFollowTheTablesRules_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("copied");  // empty: nothing copied, no notice
        QTest::newRow("IP") << 1 << 0 << "198.51.100.11";
        QTest::newRow("MAC") << 1 << 1 << "02:00:00:00:01:01";
        QTest::newRow("remark") << 1 << 2 << "printer";
        QTest::newRow("status") << 1 << 3 << "";
        QTest::newRow("edit") << 1 << 4 << "";
        QTest::newRow("header") << 0 << 1 << "";
    }

    void copyKeysFollowTheTablesRules() {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, copied);
        Session s;
        QVERIFY(started(s));
        QVERIFY(tabTo(&s.table()));
        arrowTo(s, row, column);
        QTest::keySequence(&s.table(), QKeySequence::Copy);
        // The expected clipboard text is the sentinel wherever nothing should be copied.
        QCOMPARE(QGuiApplication::clipboard()->text(), copied.isEmpty() ? kSentinel : copied);
        // A notice must appear exactly when something was copied.
        QCOMPARE(s.toast() != nullptr, !copied.isEmpty());
        // After the copy, selectedCell is still (-1, -1): copying leaves no selection behind.
        QCOMPARE(s.table().selectedCell(), QPoint(-1, -1));  // copying is not selecting
    }

    // The keys that close a desktop's windows: Esc or Ctrl+W the history window, wherever its
    // keyboard is (in the filter with text in it too), and Ctrl+Q lumo, from either window.
    void windowKeysCloseAsOnADesktop_data() {
        // Each row names the keys, where focus sits when they are pressed, and which of the two
        // windows must still be visible afterwards.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("where");  // "main", or the history window's "table" or "filter"
        QTest::addColumn<bool>("historyStays");
        QTest::addColumn<bool>("mainStays");
        QTest::newRow("Esc in the history's table") << "Esc"
                                                    << "table" << false << true;
        QTest::newRow("Esc in the history's filter") << "Esc"
                                                     << "filter" << false << true;
        QTest::newRow("Ctrl+W in the history's table") << "Ctrl+W"
                                                       << "table" << false << true;
        QTest::newRow("Ctrl+W in the history's filter") << "Ctrl+W"
                                                        << "filter" << false << true;
        // Ctrl+Q in the history window closes both windows. Esc in the main window closes neither.
        QTest::newRow("Ctrl+Q in the history window") << "Ctrl+Q"
                                                      << "table" << false << false;
        QTest::newRow("Ctrl+Q in the main window") << "Ctrl+Q"
                                                   << "main" << true << false;
        QTest::newRow("Esc in the main window") << "Esc"
                                                << "main" << true << true;
    }

    void windowKeysCloseAsOnADesktop() {
        QFETCH(QString, keys);
        QFETCH(QString, where);
        QFETCH(bool, historyStays);
        QFETCH(bool, mainStays);
        // The session gets a history file in a scratch directory, so that the history window has
        // rows to open with.
        testing::TempDir dir;
        Session s(testing::kArpOutput, dir.file(kHistoryFileName));
        QVERIFY(started(s));
        // A QPointer turns null once the HistoryWindow is deleted, which is how the check at the
        // end can see that it was deleted and not merely hidden.
        const QPointer<HistoryWindow> history = s.openHistoryWithRows();
        QVERIFY(history != nullptr);
        // The cast gives both arms of the conditional the same type, QWidget*.
        QWidget* window =
            where == QStringLiteral("main") ? static_cast<QWidget*>(&s.window()) : history.data();
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);  // isActiveWindow() would say so at once
        QWidget* target = where == QStringLiteral("main")     ? static_cast<QWidget*>(&s.table())
                          : where == QStringLiteral("filter") ? static_cast<QWidget*>(history->filterField())
                                                              : static_cast<QWidget*>(history->table());
        // In the filter rows, text is typed first, so that Esc and Ctrl+W must still close the
        // window rather than only clear the field.
        target->setFocus();
        if (target == history->filterField()) {
            QTest::keyClicks(target, QStringLiteral("02:00"));
        }
        // QKeySequence parses the row's text, such as "Ctrl+W", into the key combination that is
        // sent.
        QTest::keySequence(target, QKeySequence(keys));
        // The main window's visibility is polled, because closing happens through the event loop.
        QTRY_COMPARE(s.window().isVisible(), mainStays);
        // When both windows close, only the main window's visibility is checked. When only the
        // main window stays, the history window must also have been deleted.
        if (historyStays) {
            QVERIFY(history != nullptr && history->isVisible());
        } else if (mainStays) {
            QTRY_VERIFY(history == nullptr);  // closed, and so deleted
        }
    }
};

}  // namespace lumo

// QTEST_MAIN builds the application object and runs each private slot in turn. The moc include
// supplies the Q_OBJECT code for a class declared in a .cpp file.
QTEST_MAIN(lumo::KeyboardTest)
#include "keyboard_test.moc"

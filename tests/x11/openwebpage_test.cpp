// "Open web page" in the history window's menu hands http://LAST_IP/ to the desktop's opener, and
// says so when there is none. Only a real X server shows it: on the offscreen platform
// QDesktopServices::openUrl never opens anything.
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <QtTest>

#include "app/historycontrol.h"
#include "tests/ui/windowsession.h"
#include "ui/historywindow.h"

namespace lumo {

class OpenWebPageTest : public QObject {
    Q_OBJECT

    // The history window of a scan, filtered down to the device at 198.51.100.12, and its menu
    // open on that row; nullptr when something on the way did not come.
    static QMenu* menuOfDotTwelve(testing::Session& s) {
        if (!s.scanAndWait()) {
            return nullptr;
        }
        s.window().activateWindow();  // no window manager gives it the focus
        if (!QTest::qWaitForWindowActive(&s.window())) {
            return nullptr;
        }
        QTest::keyClick(&s.window(), Qt::Key_H, Qt::ControlModifier);
        HistoryWindow* window = nullptr;
        // The rows come from the history's thread.
        if (!QTest::qWaitFor([&] {
                window = s.window().findChild<HistoryWindow*>();
                return window != nullptr && window->table()->model()->rowCount() >= 2;
            })) {
            return nullptr;
        }
        // Two colons, so that no time in the rows can match, whatever the clock says.
        QTest::keyClicks(window->filterField(), QStringLiteral("00:01:02"));
        if (window->table()->model()->rowCount() != 1) {
            return nullptr;
        }
        QTableView* table = window->table();
        const QPoint at = table->visualRect(table->model()->index(0, 0)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
        QApplication::sendEvent(table->viewport(), &event);
        QMenu* menu = nullptr;
        return QTest::qWaitFor(
                   [&] { return (menu = window->findChild<QMenu*>()) != nullptr && menu->isVisible(); })
                   ? menu
                   : nullptr;
    }

    static void choose(QMenu* menu, const char* text) {
        for (QAction* action : menu->actions()) {
            if (action->text() == QString::fromUtf8(text)) {
                action->trigger();
            }
        }
    }

private slots:
    // First: the toolkit keeps the opener it found for the rest of the process.
    void withNoBrowserToHandThePageToItSaysSo() {
        testing::TempDir nothing;
        const testing::ScopedPath path(nothing.path().string());  // no xdg-open, no browser
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
        testing::TempDir dir;
        testing::Session s(testing::kArpOutput, dir.file(kHistoryFileName));  // its arp uses no program
        QMenu* menu = menuOfDotTwelve(s);
        QVERIFY(menu != nullptr);
        choose(menu, kOpenPageAction);
        QMessageBox* box = nullptr;
        QTRY_VERIFY((box = menu->parentWidget()->findChild<QMessageBox*>()) != nullptr && box->isVisible());
        QCOMPARE(
            box->text(),
            QStringLiteral("No web browser to open the page/没有可打开网页的浏览器: http://198.51.100.12/"));
        QCOMPARE(box->textFormat(), Qt::PlainText);
    }

    void opensTheLastAddressOfTheDeviceThroughTheDesktopsOpener() {
        testing::TempDir dir;
        const std::string list = dir.file("arp-list");
        const std::string asked = dir.file("asked");
        testing::FakeProgram opener("xdg-open", "printf '%s\\n' \"$@\" > '" + asked + "'");
        testing::Session s(("cat '" + list + "'").c_str(), dir.file(kHistoryFileName));
        testing::writeFile(list,
                           "? (198.51.100.9) at 02:00:00:00:01:01 [ether] on eth0\n"
                           "? (198.51.100.12) at 02:00:00:00:01:02 [ether] on eth0\n");
        QMenu* menu = menuOfDotTwelve(s);
        QVERIFY(menu != nullptr);
        choose(menu, kOpenPageAction);
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(testing::readFile(asked)),
                                  QStringLiteral("http://198.51.100.12/\n"), 5000);
    }
};

}  // namespace lumo

QTEST_MAIN(lumo::OpenWebPageTest)
#include "openwebpage_test.moc"

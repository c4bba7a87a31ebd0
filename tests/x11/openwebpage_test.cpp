// "Open web page" in the history window's menu hands http://LAST_IP/ to the desktop's opener. Only a
// real X server shows it: on the offscreen platform QDesktopServices::openUrl does nothing.
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QtTest>

#include "app/historycontrol.h"
#include "tests/ui/windowsession.h"
#include "ui/historywindow.h"

namespace lumo {

class OpenWebPageTest : public QObject {
    Q_OBJECT

private slots:
    void opensTheLastAddressOfTheDeviceThroughTheDesktopsOpener() {
        testing::TempDir dir;
        const std::string list = dir.file("arp-list");
        const std::string asked = dir.file("asked");
        testing::FakeProgram opener("xdg-open", "printf '%s\\n' \"$@\" > '" + asked + "'");
        testing::Session s(("cat '" + list + "'").c_str(), dir.file(kHistoryFileName));
        testing::writeFile(list,
                           "? (198.51.100.9) at 02:00:00:00:01:01 [ether] on eth0\n"
                           "? (198.51.100.12) at 02:00:00:00:01:02 [ether] on eth0\n");
        QVERIFY(s.scanAndWait());
        s.window().activateWindow();  // no window manager gives it the focus
        QVERIFY(QTest::qWaitForWindowActive(&s.window()));
        QTest::keyClick(&s.window(), Qt::Key_H, Qt::ControlModifier);
        HistoryWindow* window = nullptr;
        QTRY_VERIFY((window = s.window().findChild<HistoryWindow*>()) != nullptr);
        QTRY_COMPARE(window->table()->model()->rowCount(), 2);  // the rows come from the history's thread
        // Two colons, so that no time in the rows can match, whatever the clock says.
        QTest::keyClicks(window->filterField(), QStringLiteral("00:01:02"));
        QCOMPARE(window->table()->model()->rowCount(), 1);

        QTableView* table = window->table();
        const QPoint at = table->visualRect(table->model()->index(0, 0)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
        QApplication::sendEvent(table->viewport(), &event);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = window->findChild<QMenu*>()) != nullptr && menu->isVisible());
        for (QAction* action : menu->actions()) {
            if (action->text() == QString::fromUtf8(kOpenPageAction)) {
                action->trigger();
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(testing::readFile(asked)),
                                  QStringLiteral("http://198.51.100.12/\n"), 5000);
    }
};

}  // namespace lumo

QTEST_MAIN(lumo::OpenWebPageTest)
#include "openwebpage_test.moc"

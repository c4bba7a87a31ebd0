// The device history window as a user meets it after two scans with the network changed in between.
#include <sys/stat.h>

#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "app/historycontrol.h"
#include "app/tableactions.h"
#include "tests/ui/windowsession.h"
#include "ui/historywindow.h"

namespace lumo {

using testing::Session;

namespace {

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
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    }

    static QMenu* menuOn(HistoryWindow* window, int row) {
        QTableView* table = window->table();
        const QPoint at = table->visualRect(table->model()->index(row, 0)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
        QApplication::sendEvent(table->viewport(), &event);
        QMenu* shown = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (QMenu* menu : window->findChildren<QMenu*>()) {
                    shown = menu->isVisible() ? menu : shown;
                }
                return shown != nullptr;
            },
            2000);
        return shown;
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
        Session s(("cat '" + list + "'").c_str(), dir.file(kHistoryFileName));
        HistoryWindow* window = afterTwoScans(s, list);
        QVERIFY(window != nullptr);
        QVERIFY(window->isVisible());
        QCOMPARE(window->table()->model()->rowCount(), 3);

        // Addresses sort by their octets, not as text: .9 before .12.
        clickHeader(window, HistoryLastIp);
        const QStringList ascending = column(window, HistoryLastIp);
        clickHeader(window, HistoryLastIp);
        const QStringList descending = column(window, HistoryLastIp);
        QStringList expected{"198.51.100.9", "198.51.100.12", "198.51.100.13"};
        if (ascending != expected) {
            std::swap(expected[0], expected[2]);
        }
        QCOMPARE(ascending, expected);
        std::reverse(expected.begin(), expected.end());
        QCOMPARE(descending, expected);
        clickHeader(window, HistoryScans);
        const QStringList scans = column(window, HistoryScans);
        QVERIFY2(scans == (QStringList{"1", "1", "2"}) || scans == (QStringList{"2", "1", "1"}),
                 qPrintable(scans.join(',')));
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

        window->scopeChoice()->setCurrentIndex(1);
        QCOMPARE(column(window, HistoryMac), QStringList{"02:00:00:00:01:03"});
        window->scopeChoice()->setCurrentIndex(2);
        QCOMPARE(column(window, HistoryMac), QStringList{"02:00:00:00:01:02"});
        window->scopeChoice()->setCurrentIndex(0);

        // Forget, once confirmed: the history goes, the remark stays.
        clickHeader(window, HistoryMac);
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
                                     "Export CSV…/导出 CSV…", "Forget/忘记",
                                     "Tell me when it leaves or returns/离开或回来时通知我"}));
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
        QCOMPARE(loadRemarks().at("02:00:00:00:01:01"), std::string("printer"));

        QTest::keyClick(&s.window(), Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(s.window().findChildren<HistoryWindow*>().size(), 1);  // one window at a time
    }

    // A directory other users can write to is no place for the history: the window says so.
    void aHistoryThatIsOffSaysWhy() {
        testing::TempDir dir;
        QVERIFY(::chmod(dir.path().c_str(), 0775) == 0);
        Session s(testing::kArpOutput, dir.file(kHistoryFileName));
        s.window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.window()));
        QTest::keyClick(&s.window(), Qt::Key_H, Qt::ControlModifier);
        HistoryWindow* window = nullptr;
        QTRY_VERIFY((window = s.window().findChild<HistoryWindow*>()) != nullptr);
        QVERIFY(window->isVisible());
        QVERIFY(!window->table()->isVisible());
        auto* said = window->findChild<QLabel*>(QStringLiteral("historyOff"));
        QVERIFY(said != nullptr && said->isVisible());
        QCOMPARE(said->text(), QStringLiteral("Device history is off/设备历史已关闭: "
                                              "the directory is writable by other users"));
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

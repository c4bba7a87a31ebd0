// The window's watch as a user meets it: the menu's items, the watch scans that swap the list in
// without copying, what they wait for, the line below the table, the per-device flag and the
// notices. The sweep is the fake and the timer's lengths are the test's, so nothing waits long and
// nothing depends on the time of day.
#include <QAccessible>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QProgressBar>
#include <QTableView>
#include <QToolTip>
#include <QtTest>

#include "app/tableactions.h"
#include "app/watchcontrol.h"
#include "app/watchmenu.h"
#include "history/historyfile.h"
#include "logging/logger.h"
#include "tests/ui/screenreader.h"
#include "tests/ui/windowsession.h"
#include "ui/remarkdialog.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace lumo {

using testing::kSentinel;
using testing::Session;

namespace {

constexpr const char* kThreeDevices =
    "198.51.100.11 02:00:00:00:01:01\n198.51.100.12 02:00:00:00:01:02\n198.51.100.16 02:00:00:00:01:06\n";

// The arp list a test rewrites between scans: "IP MAC" a line.
std::string arpFromList(const std::string& list) {
    return "while read ip mac; do echo \"? ($ip) at $mac [ether] on eth0\"; done < '" + list + "'";
}

// A new arp list in one step: a scan never reads half of one.
void replaceList(const std::string& list, const std::string& content) {
    testing::writeFile(list + ".new", content);
    QCOMPARE(std::rename((list + ".new").c_str(), list.c_str()), 0);
}

// What a notification server would have been shown; answers as told, and tells each notice's
// outcome as the desktop's does: on the UI thread, once show() has returned.
class FakeNotifier : public Notifier {
public:
    bool show(const WatchNotice& notice) override {
        shown.push_back(notice);
        const std::string error = answers ? failure : "no notification server";
        QTimer::singleShot(0, &m_context, [this, error] {
            if (onOutcome) {
                onOutcome(error);
            }
        });
        return answers;
    }
    std::vector<WatchNotice> shown;
    bool answers = true;
    std::string failure;  // why each notice fails while the server answers; empty: it is shown

private:
    QObject m_context;
};

// 14:00 today, wherever the test runs: the line says the time of day.
std::chrono::system_clock::time_point fourteenHundred() {
    const QDateTime at(QDate::currentDate(), QTime(14, 0));
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(at.toMSecsSinceEpoch()));
}

// A window with the history, an arp list of the test's and watch timers of timerMs.
struct WatchSession {
    explicit WatchSession(int timerMs, const std::function<void(StartupSeams&)>& more = {})
        : s(arpFromList(list).c_str(), dir.file(kHistoryFileName), [&, timerMs](StartupSeams& seams) {
              seams.watch.timerLength = [timerMs](std::chrono::milliseconds) {
                  return std::chrono::milliseconds(timerMs);
              };
              seams.watch.now = fourteenHundred;
              seams.watch.connectNotifier = [this] {
                  auto notifier = std::make_unique<FakeNotifier>();
                  this->notifier = notifier.get();
                  return notifier;
              };
              if (more) {
                  more(seams);
              }
          }) {}

    testing::TempDir dir;
    std::string list = (testing::writeFile(dir.file("arp-list"), kThreeDevices), dir.file("arp-list"));
    FakeNotifier* notifier = nullptr;  // the window owns it once a watch began
    Session s;
};

QMenu* openMenuAt(Session& s, int row) {
    s.table().setFocus();
    s.table().setCurrentIndex(s.state->tableModel->index(row, 0));
    QTest::keyClick(&s.table(), Qt::Key_F10, Qt::ShiftModifier);
    QMenu* shown = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QMenu* menu : s.window().findChildren<QMenu*>()) {
                shown = menu->isVisible() && menu->parent() == &s.window() ? menu : shown;
            }
            return shown != nullptr;
        },
        2000);
    return shown;
}

QMenu* menuAfterAScan(Session& s, int row) {
    return s.scanAndWait() ? openMenuAt(s, row) : nullptr;
}

QStringList textsOf(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        texts << action->text();
    }
    return texts;
}

QAction* actionOf(const QMenu* menu, const char* text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == QString::fromUtf8(text)) {
            return action;
        }
    }
    return nullptr;
}

QLabel* watchLine(Session& s) {
    return s.state->watchLine;
}

}  // namespace

class WatchTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QGuiApplication::clipboard()->setText(kSentinel); }

    void theMenuOffersTheWatchByKeyboardAndSaysWhyNotWithoutHistory() {
        WatchSession w(3'600'000);
        Session& s = w.s;
        QMenu* menu = menuAfterAScan(s, 1);
        QVERIFY(menu != nullptr);
        QCOMPARE(textsOf(menu), (QStringList{"Copy row/复制行", "Export CSV…/导出 CSV…",
                                             "Device history…/设备历史…", "Watch this network/监视此网络",
                                             "Tell me when it leaves or returns/离开或回来时通知我"}));
        QMenu* intervals = actionOf(menu, kWatchAction)->menu();
        QVERIFY(intervals != nullptr);
        QCOMPARE(textsOf(intervals),
                 (QStringList{"Every minute/每分钟", "Every 5 minutes/每 5 分钟",
                              "Every 15 minutes/每 15 分钟", "Every hour/每小时", "Stop watching/停止监视"}));
        QVERIFY(actionOf(menu, kTellMeAction)->isCheckable());

        // Down to the fourth item, Right into the submenu, Down to the second interval, Return.
        for (int step = 0; step < 4; ++step) {
            QTest::keyClick(menu, Qt::Key_Down);
        }
        QCOMPARE(menu->activeAction(), actionOf(menu, kWatchAction));
        QTest::keyClick(menu, Qt::Key_Right);
        QTRY_VERIFY(intervals->isVisible());
        QTest::keyClick(intervals, Qt::Key_Down);
        QCOMPARE(intervals->activeAction()->text(), QStringLiteral("Every 5 minutes/每 5 分钟"));
        QTest::keyClick(intervals, Qt::Key_Return);
        QCOMPARE(watchInterval(*s.state), std::optional<std::chrono::minutes>(std::chrono::minutes(5)));
        QTRY_VERIFY(!menu->isVisible());

        // Its screen-reader names are the texts; the chosen interval is checked next time.
        menu = openMenuAt(s, 1);
        QVERIFY(menu != nullptr);
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(menu)->child(3);
        QVERIFY(item != nullptr);
        QCOMPARE(item->text(QAccessible::Name), QString::fromUtf8(kWatchAction));
        intervals = actionOf(menu, kWatchAction)->menu();
        QStringList checked;
        for (const QAction* action : intervals->actions()) {
            checked << (action->isChecked() ? action->text() : QString());
        }
        QCOMPARE(checked, (QStringList{{}, "Every 5 minutes/每 5 分钟", {}, {}, {}}));
        QVERIFY(actionOf(intervals, kStopWatchAction)->isEnabled());
        menu->close();

        // The history off (its directory is not ours alone): greyed, and the tooltip says why.
        Session off;
        QVERIFY(off.scanAndWait());
        menu = openMenuAt(off, 1);
        QVERIFY(menu != nullptr);
        QVERIFY(menu->toolTipsVisible());
        for (const char* text : {kWatchAction, kTellMeAction}) {
            const QAction* action = actionOf(menu, text);
            QVERIFY2(action != nullptr && !action->isEnabled(), text);
            QVERIFY2(action->toolTip().startsWith(QStringLiteral("Device history is off/设备历史已关闭")),
                     qPrintable(action->toolTip()));
        }
        // By keyboard too: the arrows rest on the greyed items, and their reason shows.
        QStringList visited;
        QStringList reasons;
        for (int step = 0; step < 5; ++step) {
            QTest::keyClick(menu, Qt::Key_Down);
            visited << menu->activeAction()->text();
            reasons << (QToolTip::isVisible() ? QToolTip::text() : QString());
        }
        QCOMPARE(visited.mid(3, 2), (QStringList{kWatchAction, kTellMeAction}));
        QCOMPARE(reasons.mid(3, 2), (QStringList{actionOf(menu, kWatchAction)->toolTip(),
                                                 actionOf(menu, kTellMeAction)->toolTip()}));
        menu->close();

        // A newer lumo's history is only read: no network state is kept, so there is no watch.
        testing::TempDir newer;
        const std::string file = newer.file(kHistoryFileName);
        QVERIFY(History(file).isOn());
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        Session readOnly(testing::kArpOutput, file);
        QVERIFY(readOnly.state->history->isOn() && readOnly.state->history->isReadOnly());
        QVERIFY(readOnly.scanAndWait());
        menu = openMenuAt(readOnly, 1);
        QVERIFY(menu != nullptr);
        for (const char* text : {kWatchAction, kTellMeAction}) {
            const QAction* action = actionOf(menu, text);
            QVERIFY2(action != nullptr && !action->isEnabled(), text);
            QCOMPARE(action->toolTip(), QStringLiteral("Device history is read-only/设备历史为只读"));
        }
        menu->close();
    }

    void aWatchScanSwapsTheListInKeepingTheSelectionWithoutCopying() {
        WatchSession w(100);
        Session& s = w.s;
        QVERIFY(s.scanAndWait());
        s.clickCell(2, 1);  // 02:00:00:00:01:02 at .12, by the user: copied
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("02:00:00:00:01:02"));
        QVERIFY(s.waitToastGone());
        QGuiApplication::clipboard()->setText(kSentinel);
        s.state->scanBtn->setFocus();
        QWidget* focused = QApplication::focusWidget();

        // A new device sorts before the selected one: the selection must follow its device.
        replaceList(w.list, std::string("198.51.100.10 02:00:00:00:01:00\n") + kThreeDevices);
        startWatch(*s.state, std::chrono::minutes(1));
        QTRY_COMPARE_WITH_TIMEOUT(s.state->tableModel->rowCount(), 5, 10000);
        QCOMPARE(s.cell(3, 1), QStringLiteral("02:00:00:00:01:02"));
        QCOMPARE(s.table().selectedCell(), QPoint(3, 1));
        QCOMPARE(s.cell(2, 2), QStringLiteral("printer"));  // the remarks as the window has them
        QCOMPARE(QGuiApplication::clipboard()->text(), kSentinel);
        QVERIFY(s.toast() == nullptr);
        QCOMPARE(QApplication::focusWidget(), focused);
        QVERIFY(s.table().isVisible());  // no scanning layout
        QVERIFY(!s.state->ProgressBarInfinite->isVisible());

        // The next one gone: the position stays, as after a scan of the user's; still nothing copied.
        replaceList(w.list, kThreeDevices);
        QTRY_COMPARE_WITH_TIMEOUT(s.state->tableModel->rowCount(), 4, 10000);
        QCOMPARE(s.table().selectedCell(), QPoint(2, 1));
        QCOMPARE(QGuiApplication::clipboard()->text(), kSentinel);
        QVERIFY(s.toast() == nullptr);
        // A user's click on another cell still copies.
        s.clickCell(1, 0);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("198.51.100.11"));
        stopWatch(*s.state);
    }

    // The table's menu stays open through a watch scan that shifts the rows: its "Copy row/复制行"
    // copies the device it was opened on.
    void aMenuOpenThroughAWatchScanCopiesItsOwnRow() {
        WatchSession w(100);
        Session& s = w.s;
        QMenu* menu = menuAfterAScan(s, 2);  // 02:00:00:00:01:02 at .12
        QVERIFY(menu != nullptr);
        replaceList(w.list, std::string("198.51.100.10 02:00:00:00:01:00\n") + kThreeDevices);
        startWatch(*s.state, std::chrono::minutes(1));
        QTRY_COMPARE_WITH_TIMEOUT(s.state->tableModel->rowCount(), 5, 10000);
        QVERIFY(menu->isVisible());
        actionOf(menu, kCopyRowAction)->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("198.51.100.12\t02:00:00:00:01:02\t\ttrue"));
        stopWatch(*s.state);
    }

    void aWatchScanWaitsForTheRemarkForm() {
        WatchSession w(50);
        Session& s = w.s;
        QVERIFY(s.scanAndWait());
        QTest::mouseClick(s.table().viewport(), Qt::LeftButton, {}, s.table().cellRect(1, 4).center());
        RemarkDialog* form = nullptr;
        QTRY_VERIFY((form = s.window().findChild<RemarkDialog*>()) != nullptr);
        const int scans = s.sweep->calls;
        startWatch(*s.state, std::chrono::minutes(1));
        QTest::qWait(400);  // eight intervals
        QCOMPARE(s.sweep->calls.load(), scans);
        QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(s.sweep->calls.load() > scans, 3000);
        stopWatch(*s.state);
    }

    void aPressDuringAWatchScanShowsThePressesScan() {
        // The watch's sweeps go through gates of their own: the first is held until the press's scan
        // has shown, the later ones for good (released at the end), so that only one watch scan ends.
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto first = std::make_shared<testing::FakeSweep>();
        auto later = std::make_shared<testing::FakeSweep>();
        first->hold();
        later->hold();
        WatchSession w(50, [calls, first, later](StartupSeams& seams) {
            seams.scan.sweep = [calls, first, later, user = seams.scan.sweep](const std::string& subnet,
                                                                              ProgressChannel& progress,
                                                                              const SweepDone& done) {
                const int call = ++*calls;
                const auto& sweep = call == 2  ? testing::FakeSweep::of(first)
                                    : call > 3 ? testing::FakeSweep::of(later)
                                               : user;
                sweep(subnet, progress, done);
            };
        });
        const struct Release {
            std::shared_ptr<testing::FakeSweep> first, later;
            ~Release() {
                first->release();
                later->release();
            }
        } release{first, later};
        Session& s = w.s;
        QVERIFY(s.scanAndWait());  // call 1
        startWatch(*s.state, std::chrono::minutes(1));
        QTRY_COMPARE(first->calls.load(), 1);  // call 2: the watch's, held
        QVERIFY(s.scanAndWait());              // call 3: the press's, shown
        QCOMPARE(s.state->tableModel->rowCount(), 4);

        replaceList(w.list, std::string("198.51.100.10 02:00:00:00:01:00\n") + kThreeDevices);
        first->release();
        QTRY_COMPARE(later->calls.load(), 1);          // the next watch scan began: the held one has listed
        QCOMPARE(s.state->tableModel->rowCount(), 4);  // what the press found, not the older watch scan
        QCOMPARE(s.cell(1, 0), QStringLiteral("198.51.100.11"));
    }

    void theLineShowsOnlyWhileWatchingAndSaysWhenNext() {
        WatchSession w(3'600'000);
        Session& s = w.s;
        QVERIFY(s.scanAndWait());
        QWidget* content = s.window().centralWidget();
        const int items = content->layout()->count();
        QVERIFY(watchLine(s) == nullptr);

        QMenu* menu = openMenuAt(s, 1);
        QVERIFY(menu != nullptr);
        actionOf(actionOf(menu, kWatchAction)->menu(), "Every 5 minutes/每 5 分钟")->trigger();
        menu->close();
        QLabel* line = watchLine(s);
        QVERIFY(line != nullptr);
        const QString text =
            QStringLiteral("Watching 198.51.100.0/24 · next scan 14:05/监视中 · 下次扫描 14:05");
        QCOMPARE(line->text(), text);
        QCOMPARE(line->textFormat(), Qt::PlainText);
        QTRY_VERIFY(line->isVisible());
        QVERIFY(line->geometry().top() >= s.table().parentWidget()->geometry().bottom());  // below the table
        QAccessibleInterface* said = QAccessible::queryAccessibleInterface(line);
        QCOMPARE(said->role(), QAccessible::StatusBar);
        QCOMPARE(said->text(QAccessible::Name), text);
        QCOMPARE(content->layout()->count(), items + 1);

        // A press of the scan button builds the layout anew: the line stays below the table.
        QVERIFY(s.scanAndWait());
        QVERIFY(watchLine(s) == line);
        QTRY_VERIFY(line->isVisible());
        content = s.window().centralWidget();
        QCOMPARE(content->layout()->count(), items + 1);

        menu = openMenuAt(s, 1);
        QVERIFY(menu != nullptr);
        actionOf(actionOf(menu, kWatchAction)->menu(), kStopWatchAction)->trigger();
        menu->close();
        QVERIFY(watchLine(s) == nullptr);
        QCOMPARE(content->layout()->count(), items);
        QVERIFY(!watchInterval(*s.state));
    }

    void aChangedNetworkPausesTheWatch() {
        auto labels = std::make_shared<std::string>("eth0 (198.51.100.1)");
        WatchSession w(50, [labels](StartupSeams& seams) {
            seams.listInterfaces = [labels] { return Interfaces{{*labels}, {{*labels, "198.51.100."}}, {}}; };
        });
        Session& s = w.s;
        QVERIFY(s.scanAndWait());
        startWatch(*s.state, std::chrono::minutes(1));
        const int before = s.sweep->calls;
        QTRY_VERIFY(s.sweep->calls.load() > before);
        *labels = "eth0 (198.51.100.7)";  // another address: another network, perhaps
        QTRY_VERIFY(watchLine(s)->text().startsWith(QStringLiteral("Watch of 198.51.100.0/24 paused")));
        const int paused = s.sweep->calls;
        QTest::qWait(300);
        QCOMPARE(s.sweep->calls.load(), paused);
    }

    // The café: the same prefix, another gateway and none of the devices. The watch says so, goes
    // on looking and comes back by itself; watching the café from its table watches the café.
    void anotherNetworkOnThePrefixPausesTheWatchUntilItIsBack() {
        WatchSession w(50, [](StartupSeams& seams) {
            seams.scan.findGateway = [](const std::string&) { return std::string("198.51.100.1"); };
        });
        Session& s = w.s;
        const std::string home = std::string("198.51.100.1 02:00:00:00:00:01\n") + kThreeDevices;
        replaceList(w.list, home);
        QVERIFY(s.scanAndWait());
        QVERIFY(s.scanAndWait());  // twice: home's devices vouch for it now
        QTRY_VERIFY(s.state->scannedNetworkId != 0);
        startWatch(*s.state, std::chrono::minutes(1));
        const int before = s.sweep->calls;
        QTRY_VERIFY(s.sweep->calls.load() > before + 1);
        QVERIFY(watchLine(s)->text().startsWith(QStringLiteral("Watching ")));

        replaceList(w.list, "198.51.100.1 02:00:00:00:0c:01\n198.51.100.30 02:00:00:00:0c:30\n");
        QTRY_VERIFY_WITH_TIMEOUT(
            watchLine(s)->text().startsWith(QStringLiteral("Watch of 198.51.100.0/24 paused")), 10000);
        QTRY_COMPARE(w.notifier->shown.size(), std::size_t{2});
        QCOMPARE(w.notifier->shown[0].summary, std::string("Gateway changed/网关已变更"));
        QCOMPARE(w.notifier->shown[0].device, (MacAtIp{"02:00:00:00:0c:01", "198.51.100.1"}));
        QCOMPARE(w.notifier->shown[1].summary, std::string("Watch paused/监视已暂停"));
        QVERIFY(w.notifier->shown[1].body.find("0 known devices answered") != std::string::npos);
        const int paused = s.sweep->calls;
        QTRY_VERIFY(s.sweep->calls.load() > paused + 2);     // it goes on looking
        QCOMPARE(w.notifier->shown.size(), std::size_t{2});  // nothing of the café is news, nor said twice

        replaceList(w.list, home);
        QTRY_VERIFY_WITH_TIMEOUT(watchLine(s)->text().startsWith(QStringLiteral("Watching ")), 10000);
        QTRY_COMPARE(w.notifier->shown.size(), std::size_t{3});
        QCOMPARE(w.notifier->shown[2].summary, std::string("Watch resumed/监视已恢复"));

        // The table showed the café when the pause began: watching it from there watches the café.
        replaceList(w.list, "198.51.100.1 02:00:00:00:0c:01\n198.51.100.30 02:00:00:00:0c:30\n");
        QVERIFY(s.scanAndWait());
        QTRY_COMPARE(s.state->tableModel->rowCount(), 3);
        QTRY_VERIFY(s.state->scannedNetworkId != 0);
        startWatch(*s.state, std::chrono::minutes(1));
        const int cafe = s.sweep->calls;
        QTRY_VERIFY(s.sweep->calls.load() > cafe + 2);
        QVERIFY2(watchLine(s)->text().startsWith(QStringLiteral("Watching ")),
                 qPrintable(watchLine(s)->text()));
    }

    void tellMeIsKeptPerDevice() {
        WatchSession w(3'600'000);
        Session& s = w.s;
        QMenu* menu = menuAfterAScan(s, 2);
        QVERIFY(menu != nullptr);
        // Before or after the history has recorded the scan (it answers a moment after the table
        // shows): the choice is kept either way.
        QAction* tell = actionOf(menu, kTellMeAction);
        QVERIFY(!tell->isChecked());
        QVERIFY2(
            tell->toolTip().contains(QStringLiteral("absent from two scans in a row and unseen for 10 min")),
            qPrintable(tell->toolTip()));
        tell->trigger();
        menu->close();
        menu = openMenuAt(s, 2);
        QVERIFY(actionOf(menu, kTellMeAction)->isChecked());
        menu->close();
        menu = openMenuAt(s, 1);  // another device: its own flag
        QVERIFY(!actionOf(menu, kTellMeAction)->isChecked());
        menu->close();

        // Kept in the history: a new scan, and the history window, read it back.
        QVERIFY(s.scanAndWait());
        menu = openMenuAt(s, 2);
        QVERIFY(actionOf(menu, kTellMeAction)->isChecked());
        menu->close();
        s.window().activateWindow();  // the offscreen platform leaves it to the closed menu
        QVERIFY(QTest::qWaitForWindowActive(&s.window()));
        HistoryWindow* history = s.openHistoryWithRows();
        QVERIFY(history != nullptr);
        QStringList flagged;
        for (int row = 0; row < history->table()->model()->rowCount(); ++row) {
            if (history->shownRow(row)->tellMe) {
                flagged << history->shownRow(row)->mac;
            }
        }
        QCOMPARE(flagged, QStringList{"02:00:00:00:01:02"});

        // The history window's menu shows the flag and takes it off.
        int row = 0;
        while (history->shownRow(row)->mac != QStringLiteral("02:00:00:00:01:02")) {
            ++row;
        }
        QTableView* rows = history->table();
        const QPoint at = rows->visualRect(rows->model()->index(row, 0)).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, rows->viewport()->mapToGlobal(at));
        QApplication::sendEvent(rows->viewport(), &click);
        QMenu* historyMenu = nullptr;
        QTRY_VERIFY((historyMenu = history->findChild<QMenu*>()) != nullptr && historyMenu->isVisible());
        QAction* off = actionOf(historyMenu, kTellMeAction);
        QVERIFY(off != nullptr && off->isChecked());
        off->trigger();
        historyMenu->close();
        QTRY_VERIFY(!history->shownRow(row)->tellMe);  // read back from the history
    }

    void aNoticeForANewHostAndShowSelectsItsRow() {
        WatchSession w(100);
        Session& s = w.s;
        QVERIFY(s.scanAndWait());
        startWatch(*s.state, std::chrono::minutes(1));
        QVERIFY(w.notifier != nullptr);
        replaceList(w.list, std::string(kThreeDevices) + "198.51.100.20 02:00:00:00:01:20\n");
        QTRY_VERIFY_WITH_TIMEOUT(!w.notifier->shown.empty(), 10000);
        const WatchNotice notice = w.notifier->shown.front();
        QCOMPARE(notice.device, (MacAtIp{"02:00:00:00:01:20", "198.51.100.20"}));

        // Scans go on meanwhile: the selection stays on the device.
        s.window().showMinimized();
        w.notifier->onShowDevice(notice.device);
        QVERIFY(!s.window().isMinimized());
        QCOMPARE(s.table().selectedCell(), QPoint(4, 0));
        QCOMPARE(QGuiApplication::clipboard()->text(), kSentinel);
        QVERIFY(s.toast() == nullptr);
    }

    // A scan of the user's while watching finds a new host first: the watch tells of it, for its own
    // scans will know the host by then.
    void aUsersScanOfTheWatchedNetworkIsToldToo() {
        WatchSession w(3'600'000);
        Session& s = w.s;
        QVERIFY(s.scanAndWait());
        QTRY_VERIFY(s.state->scannedNetworkId != 0);
        startWatch(*s.state, std::chrono::minutes(60));
        replaceList(w.list, std::string(kThreeDevices) + "198.51.100.20 02:00:00:00:01:20\n");
        QVERIFY(s.scanAndWait());
        QTRY_VERIFY_WITH_TIMEOUT(!w.notifier->shown.empty(), 10000);
        QCOMPARE(w.notifier->shown.front().device, (MacAtIp{"02:00:00:00:01:20", "198.51.100.20"}));
        stopWatch(*s.state);
    }

    // A device the user asked about leaves: its notice names it as the last scans found it.
    void theNoticeOfADeviceGoneNamesIt() {
        WatchSession w(100);
        Session& s = w.s;
        s.names->emplace("198.51.100.12", DeviceNames{"phone.example.test", "", ""});
        QMenu* menu = menuAfterAScan(s, 2);
        QVERIFY(menu != nullptr);
        actionOf(menu, kTellMeAction)->trigger();
        menu->close();
        const auto askedAbout = [&s] {
            const std::vector<KnownDevice> known = s.state->history->knownDevices("198.51.100.");
            return std::any_of(known.begin(), known.end(),
                               [](const KnownDevice& device) { return device.tellMe; });
        };
        QTRY_VERIFY(askedAbout());
        s.state->scannedRequest.grace = std::chrono::seconds(0);  // gone at the second scan it misses
        startWatch(*s.state, std::chrono::minutes(1));
        replaceList(w.list, "198.51.100.11 02:00:00:00:01:01\n198.51.100.16 02:00:00:00:01:06\n");
        QTRY_VERIFY_WITH_TIMEOUT(!w.notifier->shown.empty(), 10000);
        const WatchNotice& left = w.notifier->shown.front();
        QCOMPARE(left.summary, std::string("Device left/设备已离开"));
        QVERIFY2(left.body.rfind("phone.example.test\n198.51.100.12 · 02:00:00:00:01:02\n"
                                 "Locally administered/本地管理地址\nLast seen ",
                                 0) == 0,
                 left.body.c_str());
        stopWatch(*s.state);
    }

    // The helper gone in an upgrade: every device 🔴 because nothing could be asked. The line says so
    // while it lasts, and one notice does.
    void aWatchScanThatCannotProbeSaysSo() {
        WatchSession w(50);
        Session& s = w.s;
        QVERIFY(s.scanAndWait());
        startWatch(*s.state, std::chrono::minutes(1));
        s.sweep->probesSent = false;
        const QString unprobed = QStringLiteral("online status not checked: no probe could be sent");
        QTRY_VERIFY_WITH_TIMEOUT(watchLine(s)->text().contains(unprobed), 10000);
        const int before = s.sweep->calls;
        QTRY_VERIFY(s.sweep->calls.load() > before + 2);
        const auto unprobedNotices =
            std::count_if(w.notifier->shown.begin(), w.notifier->shown.end(), [](const WatchNotice& notice) {
                return notice.summary ==
                       "Online status could not be "
                       "checked/无法检查在线状态";
            });
        QCOMPARE(unprobedNotices, 1);
        s.sweep->probesSent = true;
        QTRY_VERIFY_WITH_TIMEOUT(!watchLine(s)->text().contains(unprobed), 10000);
    }

    void noNotificationServerIsSaidOnceAndTheWatchGoesOn() {
        WatchSession w(100);
        Session& s = w.s;
        QCOMPARE(openLogFile(kLogFileName), std::string());  // in the session's scratch directory
        QVERIFY(s.scanAndWait());
        startWatch(*s.state, std::chrono::minutes(1));
        w.notifier->answers = false;
        replaceList(w.list, std::string(kThreeDevices) + "198.51.100.20 02:00:00:00:01:20\n");
        QTRY_VERIFY_WITH_TIMEOUT(watchLine(s)->text().contains(QStringLiteral("no notification server")),
                                 10000);
        replaceList(w.list, std::string(kThreeDevices) + "198.51.100.21 02:00:00:00:01:21\n");
        QTRY_VERIFY_WITH_TIMEOUT(w.notifier->shown.size() >= 2, 10000);
        QVERIFY(watchLine(s)->text().contains(QStringLiteral("no notification server")));

        // A server started since: the line no longer says there is none.
        w.notifier->answers = true;
        replaceList(w.list, std::string(kThreeDevices) + "198.51.100.22 02:00:00:00:01:22\n");
        QTRY_VERIFY_WITH_TIMEOUT(w.notifier->shown.back().device.second == "198.51.100.22", 10000);
        QCOMPARE(watchLine(s)->text(),
                 QStringLiteral("Watching 198.51.100.0/24 · next scan 14:01/监视中 · 下次扫描 14:01"));
        stopWatch(*s.state);
        const std::string log = testing::readFile("lumo.log");
        std::size_t said = 0;
        for (std::size_t at = 0; (at = log.find("msg=\"no notification server\"", at)) != std::string::npos;
             ++at) {
            ++said;
        }
        QCOMPARE(said, std::size_t(1));
    }

    // A server that fails each notice: the line says why, a screen reader hears it once, and the
    // log keeps it once; a notice shown again takes the words off, and that is said. A failure for
    // want of a server is said as no server, and never as failing once a server came.
    void failingNoticesAreSaidOnceAndTakenOffWhenOneIsShown() {
        if (!testing::listenAsAScreenReader()) {
            QSKIP("this platform has no accessibility");
        }
        WatchSession w(100);
        Session& s = w.s;
        QCOMPARE(openLogFile(kLogFileName), std::string());  // in the session's scratch directory
        QVERIFY(s.scanAndWait());
        startWatch(*s.state, std::chrono::minutes(1));
        const QString why = QStringLiteral("org.freedesktop.DBus.Error.NoReply: <b>no</b> reply");
        w.notifier->failure = why.toStdString();
        testing::heard().clear();
        replaceList(w.list, std::string(kThreeDevices) + "198.51.100.20 02:00:00:00:01:20\n");
        const QString failing = QStringLiteral(
                                    "Watching 198.51.100.0/24 · next scan 14:01 · notices failing: %1/"
                                    "监视中 · 下次扫描 14:01 · 通知失败：%1")
                                    .arg(why);
        QTRY_COMPARE_WITH_TIMEOUT(watchLine(s)->text(), failing, 10000);
        QVERIFY(testing::wasAlerted(QAccessible::StatusBar, failing));

        // Another why: the line shows the latest, and says nothing more.
        w.notifier->failure = "org.freedesktop.DBus.Error.ServiceUnknown: gone";
        replaceList(w.list, std::string(kThreeDevices) + "198.51.100.21 02:00:00:00:01:21\n");
        QTRY_VERIFY_WITH_TIMEOUT(watchLine(s)->text().contains(QStringLiteral("ServiceUnknown: gone/")),
                                 10000);
        const auto alertsOfFailing = [] {
            return std::count_if(
                testing::heard().begin(), testing::heard().end(), [](const testing::Heard& h) {
                    return h.type == QAccessible::Alert && h.name.contains(QStringLiteral("notices failing"));
                });
        };
        QCOMPARE(alertsOfFailing(), 1);

        w.notifier->failure.clear();
        replaceList(w.list, std::string(kThreeDevices) + "198.51.100.22 02:00:00:00:01:22\n");
        const QString watching =
            QStringLiteral("Watching 198.51.100.0/24 · next scan 14:01/监视中 · 下次扫描 14:01");
        QTRY_COMPARE_WITH_TIMEOUT(watchLine(s)->text(), watching, 10000);
        QVERIFY(testing::wasAlerted(QAccessible::StatusBar, watching));
        QCOMPARE(alertsOfFailing(), 1);

        // No server, then one again: the line says no server, and nothing of failing notices.
        w.notifier->answers = false;
        replaceList(w.list, std::string(kThreeDevices) + "198.51.100.23 02:00:00:00:01:23\n");
        QTRY_VERIFY_WITH_TIMEOUT(watchLine(s)->text().contains(QStringLiteral("no notification server")),
                                 10000);
        w.notifier->answers = true;
        testing::heard().clear();
        replaceList(w.list, std::string(kThreeDevices) + "198.51.100.24 02:00:00:00:01:24\n");
        QTRY_VERIFY_WITH_TIMEOUT(testing::wasAlerted(QAccessible::StatusBar, watching), 10000);
        QCOMPARE(watchLine(s)->text(), watching);
        QCOMPARE(alertsOfFailing(), 0);
        stopWatch(*s.state);
        const std::string log = testing::readFile("lumo.log");
        const std::size_t logged = log.find("msg=\"notices failing\"");
        QVERIFY2(logged != std::string::npos, log.c_str());
        QVERIFY(log.find(why.toStdString(), logged) != std::string::npos);
        QCOMPARE(log.find("msg=\"notices failing\"", logged + 1), std::string::npos);
    }
};

}  // namespace lumo

QTEST_MAIN(lumo::WatchTest)
#include "watch_test.moc"

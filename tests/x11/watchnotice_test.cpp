// A watching window tells dunst, a real notification server on a private session bus, of a host
// that joined, and dunst's "Show/查看" selects its row; a dunst that hangs is said on the watch's
// line. The sweep is the fake: nothing is sent.
// With LUMO_SCREENSHOT=FILE the screen, window and notice, is saved there as PNG.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScreen>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <string>

#include "app/desktopnotifier.h"
#include "app/watchcontrol.h"
#include "history/historyfile.h"
#include "tests/ui/windowsession.h"
#include "tests/x11/notificationserver.h"

namespace lumo {

using testing::Dunst;
using testing::PrivateBus;
using testing::Session;

namespace {

constexpr const char* kThreeDevices =
    "198.51.100.11 02:00:00:00:01:01\n198.51.100.12 02:00:00:00:01:02\n198.51.100.16 00:00:0c:00:01:06\n";

// A window with the history, the desktop notifier and an arp list the test rewrites between its
// watch scans ("IP MAC" a line), 200 ms apart.
struct WatchedWindow {
    WatchedWindow()
        : s(arp.c_str(), dir.file(kHistoryFileName), [](StartupSeams& seams) {
              seams.watch.timerLength = [](std::chrono::milliseconds) {
                  return std::chrono::milliseconds(200);
              };
              seams.watch.connectNotifier = connectDesktopNotifier;  // the private bus: main() named it
          }) {}

    testing::TempDir dir;
    std::string list = (testing::writeFile(dir.file("arp-list"), kThreeDevices), dir.file("arp-list"));
    std::string arp = "while read ip mac; do echo \"? ($ip) at $mac [ether] on eth0\"; done < '" + list + "'";
    Session s;
};

}  // namespace

class WatchNoticeTest : public QObject {
    Q_OBJECT

public:
    explicit WatchNoticeTest(const PrivateBus& bus) : m_bus(bus) {}

private slots:
    void aWatchedWindowTellsDunstOfANewHost() {
        Dunst dunst(m_bus, true);
        QVERIFY(dunst.waitForServer());
        WatchedWindow w;
        Session& s = w.s;
        s.names->emplace("198.51.100.20", DeviceNames{"tv.lan", "", ""});
        QVERIFY(s.scanAndWait());
        startWatch(*s.state, std::chrono::minutes(1));
        testing::writeFile(w.list, std::string(kThreeDevices) + "198.51.100.20 02:00:00:00:01:20\n");
        QTRY_COMPARE_WITH_TIMEOUT(dunst.received().size(), std::size_t{1}, 10000);
        const testing::ReceivedNotice received = dunst.received().front();
        QCOMPARE(received.appName, QStringLiteral("lumo"));
        QCOMPARE(received.icon, QStringLiteral("app.lumo.lumo"));
        QCOMPARE(received.summary, QStringLiteral("New device/新设备"));
        QCOMPARE(
            received.body,
            QStringLiteral("tv.lan\n198.51.100.20 · 02:00:00:00:01:20\nLocally administered/本地管理地址"));

        if (const QString shot = qEnvironmentVariable("LUMO_SCREENSHOT"); !shot.isEmpty()) {
            QTest::qWait(500);  // dunst draws its window after it ran the script
            QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(shot, "PNG"));
        }

        // While it watches: the notifier lives as long as the watch.
        QGuiApplication::clipboard()->setText(testing::kSentinel);
        s.window().showMinimized();
        QVERIFY(dunst.invokeAction());
        QTRY_COMPARE(s.table().selectedCell(), QPoint(4, 0));  // the header is row 0
        QVERIFY(!s.window().isMinimized());
        QCOMPARE(QGuiApplication::clipboard()->text(), testing::kSentinel);
        stopWatch(*s.state);
    }

    // dunst hangs: the line says why its notices fail, until one is shown again.
    void aHungDunstIsSaidOnTheLineUntilItAnswersAgain() {
        Dunst dunst(m_bus, true);
        QVERIFY(dunst.waitForServer());
        WatchedWindow w;
        Session& s = w.s;
        QVERIFY(s.scanAndWait());
        startWatch(*s.state, std::chrono::minutes(1));
        ::kill(static_cast<pid_t>(dunst.pid()), SIGSTOP);
        testing::writeFile(w.list, std::string(kThreeDevices) + "198.51.100.20 02:00:00:00:01:20\n");
        const QString failing = QStringLiteral(" · notices failing: org.freedesktop.DBus.Error.NoReply: ");
        QTRY_VERIFY_WITH_TIMEOUT(s.state->watchLine->text().contains(failing), 20000);
        QVERIFY(s.state->watchLine->text().contains(QStringLiteral("/监视中 · 下次扫描 ")));

        ::kill(static_cast<pid_t>(dunst.pid()), SIGCONT);
        testing::writeFile(w.list, std::string(kThreeDevices) + "198.51.100.20 02:00:00:00:01:20\n" +
                                       "198.51.100.21 02:00:00:00:01:21\n");
        QTRY_VERIFY_WITH_TIMEOUT(!s.state->watchLine->text().contains(QStringLiteral("notices failing")),
                                 20000);
        QVERIFY(
            s.state->watchLine->text().startsWith(QStringLiteral("Watching 198.51.100.0/24 · next scan ")));
        stopWatch(*s.state);
    }

private:
    const PrivateBus& m_bus;
};

}  // namespace lumo

int main(int argc, char** argv) {
    if (const QString missing = lumo::testing::missingNotificationTools(); !missing.isEmpty()) {
        std::fprintf(stderr, "SKIP: %s\n", qPrintable(missing));
        return 77;
    }
    // Before the application: the X platform joins the session bus as it starts.
    const lumo::testing::PrivateBus bus;
    if (bus.address().isEmpty()) {
        std::fprintf(stderr, "dbus-daemon gave no address\n");
        return 1;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    lumo::declareIdentity();
    QApplication app(argc, argv);
    lumo::WatchNoticeTest test(bus);
    return QTest::qExec(&test, argc, argv);
}

#include "watchnotice_test.moc"

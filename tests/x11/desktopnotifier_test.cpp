// lumo's notices through a real notification server, dunst, on a private session bus: what it
// receives, what it does with "Show/查看", and how lumo fares with no server or a hung one, and
// with a session bus that went.
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/desktopnotifier.h"
#include "logging/logger.h"
#include "tests/x11/notificationserver.h"

namespace lumo {

using testing::Dunst;
using testing::PrivateBus;
using testing::ReceivedNotice;

namespace {

const WatchNotice kNotice{"New device/新设备",
                          "Tom & Jerry <tv>\n198.51.100.23 · 00:11:22:33:44:55",
                          {"00:11:22:33:44:55", "198.51.100.23"}};

// Lets lumo's connection take in what the bus sent it so far: the bus answers a call only after
// it has passed on every message that came before it.
void settle() {
    QVERIFY(QDBusConnection::sessionBus()
                .interface()
                ->serviceOwner(QStringLiteral("org.freedesktop.DBus"))
                .isValid());
    QCoreApplication::processEvents();
}

// DBUS_SESSION_BUS_ADDRESS as a test sets it, and as it was again once the test ends.
class ExportedBus {
public:
    explicit ExportedBus(const QString& address) { set(address); }
    ~ExportedBus() { qputenv("DBUS_SESSION_BUS_ADDRESS", m_was); }
    ExportedBus(const ExportedBus&) = delete;
    ExportedBus& operator=(const ExportedBus&) = delete;

    void set(const QString& address) { qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8()); }

private:
    QByteArray m_was = qgetenv("DBUS_SESSION_BUS_ADDRESS");
};

// What the notifier told its owner.
struct Told {
    explicit Told(Notifier& notifier) {
        notifier.onOutcome = [this](const std::string& error) {
            if (error.empty()) {
                ++shown;
            } else {
                failed.push_back(error);
            }
        };
    }
    int shown = 0;
    std::vector<std::string> failed;
};

}  // namespace

class DesktopNotifierTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<Notifier> m_notifier;  // lumo's own, on the session bus: m_bus
    testing::TempDir m_logDir;

private slots:
    void initTestCase() {
        if (const QString missing = testing::missingNotificationTools(); !missing.isEmpty()) {
            QSKIP(qPrintable(missing));
        }
        m_bus = std::make_unique<PrivateBus>();
        QVERIFY(!m_bus->address().isEmpty());
        // Before anything in the process asks for the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
        m_notifier = connectDesktopNotifier();
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QCOMPARE(openLogFile(m_logDir.file(kLogFileName)), std::string());
    }
    void cleanup() {
        m_notifier->onShowDevice = nullptr;
        m_notifier->onOutcome = nullptr;
    }

    // One notifier meets dunst with markup, then another dunst without: it asks the new server
    // what it reads rather than keeping the first one's answer.
    void theServerGetsTheNoticeEscapedWhereItReadsMarkup_data() {
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("body");
        QTest::newRow("body-markup") << true
                                     << QStringLiteral(
                                            "Tom &amp; Jerry &lt;tv&gt;\n198.51.100.23 · 00:11:22:33:44:55");
        QTest::newRow("plain body") << false << QString::fromStdString(kNotice.body);
    }
    void theServerGetsTheNoticeEscapedWhereItReadsMarkup() {
        QFETCH(bool, markup);
        QFETCH(QString, body);
        Dunst dunst(*m_bus, markup);
        QVERIFY(dunst.waitForServer());
        settle();
        QVERIFY(m_notifier->show(kNotice));
        QTRY_COMPARE(dunst.received().size(), std::size_t{1});
        const ReceivedNotice received = dunst.received().front();
        QCOMPARE(received.appName, QStringLiteral("lumo"));
        QCOMPARE(received.summary, QStringLiteral("New device/新设备"));
        QCOMPARE(received.body, body);
        QCOMPARE(received.icon, QStringLiteral("app.lumo.lumo"));
        QCOMPARE(received.iconPath, QStringLiteral(LUMO_ICON_DIR "/app.lumo.lumo.png"));
        dunst.stop();
        auto* desktop = dynamic_cast<DesktopNotifier*>(m_notifier.get());
        QVERIFY(desktop != nullptr);
        // The server has gone: the next notice says so, and the one after knows it at once.
        QSignalSpy failed(desktop, &DesktopNotifier::noticeFailed);
        m_notifier->show(kNotice);
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(!m_notifier->show(kNotice));
    }

    // "Show/查看" on the notice (dunstctl's action is a click on it) selects its device; the same
    // signal from another client on the bus, for the same id, does nothing.
    void showActsOnlyOnTheServersOwnSignal() {
        Dunst dunst(*m_bus, true);
        QVERIFY(dunst.waitForServer());
        settle();
        auto* desktop = dynamic_cast<DesktopNotifier*>(m_notifier.get());
        QSignalSpy shown(desktop, &DesktopNotifier::noticeShown);
        std::vector<MacAtIp> selected;
        m_notifier->onShowDevice = [&selected](const MacAtIp& device) { selected.push_back(device); };
        QVERIFY(m_notifier->show(kNotice));
        QTRY_COMPARE(shown.size(), 1);
        const uint id = shown.front().front().toUInt();

        const QDBusConnection forger = m_bus->connect(QStringLiteral("forger"));
        QDBusMessage forged = QDBusMessage::createTargetedSignal(
            QDBusConnection::sessionBus().baseService(), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        forged << id << QStringLiteral("default");
        QVERIFY(forger.send(forged));
        // The bus routes a client's messages in order: once it answered the forger's next call,
        // the forged signal lies in lumo's connection, and a round trip of that one reads it in.
        QVERIFY(
            forger.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value());
        settle();
        QVERIFY(selected.empty());

        QVERIFY(dunst.invokeAction());
        QTRY_COMPARE(selected.size(), std::size_t{1});
        QCOMPARE(selected.front(), kNotice.device);
    }

    // A server that hangs holds up nothing: show() returns before any answer, and the notice
    // fails once the bus gives up on it, which the owner and the log are told with the reason.
    // The server back, the next notice is shown, and the owner told so.
    void aHungServerDelaysNothing() {
        Dunst dunst(*m_bus, true);
        QVERIFY(dunst.waitForServer());
        settle();
        auto* desktop = dynamic_cast<DesktopNotifier*>(m_notifier.get());
        QSignalSpy failed(desktop, &DesktopNotifier::noticeFailed);
        QSignalSpy shown(desktop, &DesktopNotifier::noticeShown);
        const Told told(*m_notifier);
        ::kill(static_cast<pid_t>(dunst.pid()), SIGSTOP);
        QVERIFY(m_notifier->show(kNotice));
        QCOMPARE(failed.size() + shown.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 15000);
        QVERIFY(shown.empty());
        QCOMPARE(told.failed.size(), std::size_t{1});
        QVERIFY2(told.failed.front().starts_with("org.freedesktop.DBus.Error.NoReply: "),
                 told.failed.front().c_str());
        const std::string log = testing::readFile(m_logDir.file(kLogFileName));
        QVERIFY2(
            log.find("msg=\"notification failed\" err=\"" + told.failed.front() + '"') != std::string::npos,
            log.c_str());

        ::kill(static_cast<pid_t>(dunst.pid()), SIGCONT);
        QVERIFY(m_notifier->show(kNotice));
        QTRY_COMPARE(told.shown, 1);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(told.failed.size(), std::size_t{1});
    }

    // The bus goes (it crashed, the session restarted it): the notice under way fails, and the
    // next reaches the server on the bus the session names now, whose "Show/查看" acts again. A
    // bus that hangs as lumo connects holds up nothing: what waits for it fails in time.
    void theNextNoticeAfterTheBusWentReachesTheNewOne_data() {
        QTest::addColumn<bool>("sameAddress");
        QTest::addColumn<bool>("hangsAtFirst");
        QTest::newRow("restarted at the same address") << true << false;
        QTest::newRow("a new bus at a new address") << false << false;
        QTest::newRow("a new bus that hangs a while") << false << true;
    }
    void theNextNoticeAfterTheBusWentReachesTheNewOne() {
        QFETCH(bool, sameAddress);
        QFETCH(bool, hangsAtFirst);
        PrivateBus first;
        QVERIFY(!first.address().isEmpty());
        ExportedBus exported(first.sessionAddress());
        Dunst firstDunst(first, true);
        QVERIFY(firstDunst.waitForServer());
        DesktopNotifier notifier(first.connect(QStringLiteral("lumo")));
        QSignalSpy answered(&notifier, &DesktopNotifier::serverAnswered);
        const Told told(notifier);
        QVERIFY(notifier.show(kNotice));
        QTRY_COMPARE(told.shown, 1);

        ::kill(static_cast<pid_t>(firstDunst.pid()), SIGSTOP);
        QVERIFY(notifier.show(kNotice));
        first.kill();
        QTRY_COMPARE(told.failed.size(), std::size_t{1});  // at once, not at the deadline
        QVERIFY2(told.failed.front().starts_with("org.freedesktop.DBus.Error."), told.failed.front().c_str());

        std::unique_ptr<PrivateBus> second;
        if (sameAddress) {
            QVERIFY(first.restart());
        } else {
            second = std::make_unique<PrivateBus>();
            QVERIFY(!second->address().isEmpty());
            exported.set(second->sessionAddress());
        }
        PrivateBus& now = sameAddress ? first : *second;
        if (hangsAtFirst) {
            ::kill(static_cast<pid_t>(now.pid()), SIGSTOP);
            QVERIFY(notifier.show(kNotice));
            QTRY_COMPARE_WITH_TIMEOUT(told.failed.size(), std::size_t{2}, 15000);
            QCOMPARE(told.failed.back(), std::string("the session bus has not answered"));
            QVERIFY(notifier.show(kNotice));  // while it still hangs: at once
            QTRY_COMPARE(told.failed.size(), std::size_t{3});
            QCOMPARE(told.failed.back(), std::string("the session bus has not answered"));
            const qsizetype answers = answered.size();
            ::kill(static_cast<pid_t>(now.pid()), SIGCONT);
            QTRY_VERIFY(answered.size() > answers);  // connected: it asked the new bus for the server
        }
        QSignalSpy ownerChanged(notifier.findChild<QDBusServiceWatcher*>(),
                                &QDBusServiceWatcher::serviceOwnerChanged);
        Dunst nowDunst(now, true);
        QVERIFY(nowDunst.waitForServer());
        if (hangsAtFirst) {
            QTRY_COMPARE(ownerChanged.size(), 1);  // heard on the new connection: show() knows of it
        }
        std::vector<MacAtIp> selected;
        notifier.onShowDevice = [&selected](const MacAtIp& device) { selected.push_back(device); };
        QVERIFY(notifier.show(kNotice));
        QTRY_COMPARE(nowDunst.received().size(), std::size_t{1});
        QTRY_COMPARE(told.shown, 2);
        QCOMPARE(told.failed.size(), std::size_t{hangsAtFirst ? 3U : 1U});
        QVERIFY(nowDunst.invokeAction());
        QTRY_COMPARE(selected.size(), std::size_t{1});
        QCOMPARE(selected.front(), kNotice.device);
    }

    // No session bus where the session says: the notice fails, and says why; a bus that came since
    // is used at the next notice.
    void withNoSessionBusTheNoticeSaysWhyAndABusThatCameIsUsed() {
        testing::TempDir nowhere;
        ExportedBus exported(QStringLiteral("unix:path=") + QString::fromStdString(nowhere.file("socket")));
        DesktopNotifier notifier(QDBusConnection(QStringLiteral("never connected")));
        const Told told(notifier);
        notifier.show(kNotice);
        QTRY_COMPARE(told.failed.size(), std::size_t{1});
        QVERIFY2(told.failed.front().starts_with("no session bus: "), told.failed.front().c_str());
        QVERIFY(!notifier.show(kNotice));  // known by now: no bus, so no server
        QTRY_COMPARE(told.failed.size(), std::size_t{2});

        PrivateBus bus;
        exported.set(bus.sessionAddress());
        Dunst dunst(bus, false);
        QVERIFY(dunst.waitForServer());
        notifier.show(kNotice);
        QTRY_COMPARE(dunst.received().size(), std::size_t{1});
        QTRY_COMPARE(told.shown, 1);
    }

    // With no server, and a bus that could start one on demand, show() says there is none and
    // starts nothing.
    void withNoServerShowSaysSoAndStartsNone_data() {
        QTest::addColumn<bool>("withServiceDir");
        QTest::newRow("no service directories") << false;
        QTest::newRow("a server the bus could start") << true;
    }
    void withNoServerShowSaysSoAndStartsNone() {
        QFETCH(bool, withServiceDir);
        testing::TempDir services;
        const std::string started = services.file("started");
        testing::writeFile(
            services.file("org.freedesktop.Notifications.service"),
            "[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/usr/bin/touch " + started + "\n");
        PrivateBus bus(withServiceDir ? services.path().string() : std::string());
        QVERIFY(!bus.address().isEmpty());
        DesktopNotifier notifier(bus.connect(QStringLiteral("lumo")));
        QSignalSpy answered(&notifier, &DesktopNotifier::serverAnswered);
        QSignalSpy failed(&notifier, &DesktopNotifier::noticeFailed);
        QTRY_COMPARE(answered.size(), 1);
        QCOMPARE(answered.front().front().toString(), QString());
        QVERIFY(!notifier.show(kNotice));
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.front().front().toString(), QStringLiteral("no notification server"));
        QVERIFY(!std::filesystem::exists(started));
    }

    void cleanupTestCase() {
        m_notifier.reset();
        m_bus.reset();
    }
};

}  // namespace lumo

QTEST_MAIN(lumo::DesktopNotifierTest)
#include "desktopnotifier_test.moc"

// A watching window under an ARP spoofer of the test LAN, its notices told to dunst, a real
// notification server on a private session bus: the spoofed gateway is a notice, nothing pauses,
// and the gateway's own MAC is one once the spoofer is gone.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

#include "app/desktopnotifier.h"
#include "app/startup.h"
#include "app/watchcontrol.h"
#include "tests/lan/arpattacker.h"
#include "tests/lan/testlan.h"
#include "tests/support/tempdir.h"
#include "tests/x11/notificationserver.h"
#include "ui/devicetableview.h"

namespace lumo {

using testing::Dunst;
using testing::PrivateBus;

class WindowAttackLanTest : public QObject {
    Q_OBJECT

public:
    explicit WindowAttackLanTest(const PrivateBus& bus) : m_bus(bus) {}

private:
    static bool scanAndWait(WindowState& state) {
        QTest::mouseClick(state.scanBtn, Qt::LeftButton);
        return QTest::qWaitFor([&] { return !state.scanRunning && state.table->isVisible(); }, 10000) &&
               QTest::qWaitFor([&] { return state.scannedNetworkId != 0; }, 10000);
    }

    // The notices of the summary, their bodies.
    static QStringList bodiesOf(const Dunst& dunst, const QString& summary) {
        QStringList bodies;
        for (const testing::ReceivedNotice& notice : dunst.received()) {
            if (notice.summary == summary) {
                bodies << notice.body;
            }
        }
        return bodies;
    }

    const PrivateBus& m_bus;
    testing::TestLan m_lan = testing::testLanFromEnvironment();

private slots:
    void initTestCase() {
        if (const std::string why = m_lan.whyNotInside(); !why.empty()) {
            QSKIP(qPrintable(QString::fromStdString("refusing to scan outside the test LAN: " + why)));
        }
    }

    void aSpoofedGatewayIsANoticeAndPausesNothing() {
        Dunst dunst(m_bus, false);
        QVERIFY(dunst.waitForServer());
        testing::InTempDir cwd;
        StartupSeams seams;
        // Scans 8 s apart: clear of the gateway's own check of the scanner's entry.
        seams.watch.timerLength = [](std::chrono::milliseconds) { return std::chrono::milliseconds(8000); };
        seams.watch.connectNotifier = connectDesktopNotifier;  // the private bus: main() named it
        auto state = startMainWindow(seams);
        QVERIFY(scanAndWait(*state));
        QTest::qWait(static_cast<int>(std::chrono::milliseconds(testing::kSweepSpacing).count()));
        QVERIFY(scanAndWait(*state));  // home's devices seen twice: they vouch for it
        startWatch(*state, std::chrono::minutes(1));

        testing::ArpAttack attack;
        attack.claim = m_lan.gateway;
        attack.firstFake = m_lan.prefix + "100";
        attack.lastFake = m_lan.prefix + "107";
        testing::ArpAttacker attacker(m_lan, m_lan.prefix + "13", attack);
        QCOMPARE(attacker.error(), std::string());
        const QString gatewayChanged = QStringLiteral("Gateway changed/网关已变更");
        const QString spoofer = QString::fromStdString(m_lan.gateway + " · " + attacker.mac());
        QTRY_VERIFY_WITH_TIMEOUT(bodiesOf(dunst, gatewayChanged).filter(spoofer).size() == 1, 40000);
        QVERIFY2(state->watchLine->text().startsWith(QStringLiteral("Watching ")),
                 qPrintable(state->watchLine->text()));

        QCOMPARE(attacker.stop(), std::string());
        QCOMPARE(std::system("ip neigh flush dev eth0"), 0);  // the lies leave the table at once
        const QString own = QString::fromStdString(m_lan.gateway + " · " + m_lan.macOf.at(m_lan.gateway));
        QTRY_VERIFY_WITH_TIMEOUT(bodiesOf(dunst, gatewayChanged).filter(own).size() == 1, 40000);
        QVERIFY(bodiesOf(dunst, QStringLiteral("Watch paused/监视已暂停")).isEmpty());
        QVERIFY(state->watchLine->text().startsWith(QStringLiteral("Watching ")));
        stopWatch(*state);
    }
};

}  // namespace lumo

int main(int argc, char** argv) {
    if (const QString missing = lumo::testing::missingNotificationTools(); !missing.isEmpty()) {
        std::fprintf(stderr, "SKIP: %s\n", qPrintable(missing));
        return 77;
    }
    const lumo::testing::PrivateBus bus;
    if (bus.address().isEmpty()) {
        std::fprintf(stderr, "dbus-daemon gave no address\n");
        return 1;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    lumo::declareIdentity();
    QApplication app(argc, argv);
    lumo::WindowAttackLanTest test(bus);
    return QTest::qExec(&test, argc, argv);
}

#include "windowattack_lan_test.moc"

// The whole program on the private test LAN: real interfaces, probes and arp behind the real window.
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include "app/startup.h"
#include "store/remarkfile.h"
#include "tests/lan/forgedanswers.h"
#include "tests/lan/testlan.h"
#include "tests/support/tempdir.h"
#include "tests/ui/closemidscan.h"
#include "ui/devicetablemodel.h"
#include "ui/devicetableview.h"
#include "ui/remarkdialog.h"

namespace lumo {

// Each private slot runs as one test through QTest::qExec in declaration order; initTestCase runs
// first, and a skip there skips every slot after it.
class WindowLanTest : public QObject {
    Q_OBJECT

private:
    testing::TestLan m_lan = testing::testLanFromEnvironment();

    // Clicks the scan button and then waits up to 10 s for the table to be visible; returns false
    // if it never shows, so callers can fail the test at once.
    static bool scanAndWait(WindowState& state) {
        QTest::mouseClick(state.scanBtn, Qt::LeftButton);
        return QTest::qWaitFor([&] { return state.table->isVisible(); }, 10000);
    }

    // Model rows are one ahead of state.devices: device i sits at row i + 1, and the table holds
    // one more row than macOf has hosts. Returns -1 when no device has that IP.
    static int rowOf(WindowState& state, const std::string& ip) {
        for (std::size_t i = 0; i < state.devices.size(); ++i) {
            if (state.devices[i].IP == ip) {
                return static_cast<int>(i) + 1;
            }
        }
        return -1;
    }

    static QString cell(WindowState& state, int row, int column) {
        return state.tableModel->index(row, column).data().toString();
    }

    // Clicks the centre of the cell's rectangle in viewport coordinates, so the view's own mouse
    // handling decides what the click does, as a user's click would.
    static void click(WindowState& state, int row, int column) {
        QTest::mouseClick(state.table->viewport(), Qt::LeftButton, {},
                          state.table->cellRect(row, column).center());
    }

private slots:
    void initTestCase() {
        const std::string why = m_lan.whyNotInside();
        if (!why.empty()) {
            QSKIP(qPrintable(QString::fromStdString("refusing to scan outside the test LAN: " + why)));
        }
    }

    // InTempDir gives the test its own working directory, so files that lumo writes relative to it
    // stay there.
    void scanCopyRemarkRescanRestart() {
        testing::InTempDir cwd;
        auto state = startMainWindow();
        QCOMPARE(state->ifaceSelect->currentText(), QStringLiteral("eth0 (198.51.100.1)"));
        QVERIFY(scanAndWait(*state));

        QCOMPARE(state->tableModel->rowCount(), static_cast<int>(m_lan.macOf.size()) + 1);
        for (const auto& [ip, mac] : m_lan.macOf) {
            const int row = rowOf(*state, ip);
            QVERIFY2(row > 0, ip.c_str());
            QCOMPARE(cell(*state, row, ColumnMac), QString::fromStdString(mac));
            // Only the silent host shows a red status; every other host in macOf shows a check
            // mark.
            QCOMPARE(cell(*state, row, ColumnStatus),
                     ip == m_lan.silentHost ? QStringLiteral("🔴") : QStringLiteral("✅"));
        }

        const int silentRow = rowOf(*state, m_lan.silentHost);
        click(*state, silentRow, ColumnIp);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(m_lan.silentHost));
        // Waits up to 3 s until no child widget named "toast" remains, before the next click.
        QTRY_VERIFY_WITH_TIMEOUT(state->myWindow->findChild<QWidget*>(QStringLiteral("toast")) == nullptr,
                                 3000);

        click(*state, silentRow, ColumnEdit);
        RemarkDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = state->myWindow->findChild<RemarkDialog*>()) != nullptr);
        QTest::keyClicks(dialog->findChild<QLineEdit*>(), QStringLiteral("quiet host"));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(state->myWindow->findChild<RemarkDialog*>() == nullptr);
        const std::string silentMac = m_lan.macOf.at(m_lan.silentHost);
        // The remark is stored under the host's MAC, not its IP.
        QCOMPARE(loadRemarks(), (RemarkMap{{silentMac, "quiet host"}}));

        QVERIFY(scanAndWait(*state));
        QCOMPARE(cell(*state, rowOf(*state, m_lan.silentHost), ColumnRemark), QStringLiteral("quiet host"));

        // The first window is destroyed before the second starts, so the remark can only come back
        // from the file and not from the old window's state.
        state.reset();  // a restart: the remark comes back from the file
        state = startMainWindow();
        QVERIFY(scanAndWait(*state));
        QCOMPARE(cell(*state, rowOf(*state, m_lan.silentHost), ColumnRemark), QStringLiteral("quiet host"));
    }

    // A host's forged name reaches the IP cell's tooltip as a name of its own: on one line, in a
    // bidirectional isolate, unable to pass for lumo's words or turn them around.
    void aForgedNameStaysInItsIsolateInTheTooltip() {
        // The responder answers from inside host .15's own namespace with its forged name.
        const std::string liar = m_lan.prefix + "15";
        testing::ForgedMdnsResponder responder(m_lan.namespaceOf.at(liar), liar);
        QVERIFY(responder.listening());
        testing::InTempDir cwd;
        auto state = startMainWindow();
        QVERIFY(scanAndWait(*state));
        const QModelIndex ip = state->tableModel->index(rowOf(*state, liar), ColumnIp);
        QTRY_VERIFY_WITH_TIMEOUT(ip.data(Qt::ToolTipRole).toString().contains(QStringLiteral("(mDNS)")),
                                 5000);
        // Only the tooltip's first line is compared. U+2068 (first strong isolate) and U+2069 (pop
        // directional isolate) enclose the whole forged name, and its fake "(DNS)" and "First
        // seen" text stay inside them.
        QCOMPARE(ip.data(Qt::ToolTipRole).toString().section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral(
                     "\u2068nas.example.test (DNS) First seen/首次发现 2019-03-01 09:00.local\u2069 (mDNS)"));
    }

    // Runs this same binary again with kCloseMidScanFlag, which main hands to runAndCloseMidScan
    // instead of the tests. Merged channels let the check for "terminate" cover both stdout and
    // stderr.
    void closingDuringARealScanExitsWithStatusZero() {
        testing::InTempDir cwd;
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(testing::kCloseMidScanFlag)});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForFinished(10000));
        const QByteArray output = child.readAll();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, output.constData());
        QVERIFY2(!output.contains("terminate"), output.constData());
        // It ended while the probes were still waiting: nothing after the press got logged.
        QVERIFY(testing::readFile("lumo.log").find("start arp") == std::string::npos);
    }
};

}  // namespace lumo

int main(int argc, char** argv) {
    // In the child started with the flag, exit code 2 means it refused to scan outside the test
    // LAN.
    if (argc > 1 && std::string(argv[1]) == lumo::testing::kCloseMidScanFlag) {
        if (!lumo::testing::testLanFromEnvironment().whyNotInside().empty()) {
            return 2;
        }
        lumo::testing::runAndCloseMidScan(argc, argv, {});
    }
    // The QApplication is built before the test object, and so before the LAN is read from the
    // environment.
    QApplication app(argc, argv);
    lumo::WindowLanTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_lan_test.moc"

// One window as a user meets it, in a scratch working directory, with a fake sweep that sends no
// packet and an arp script of ours on PATH: nothing here touches a network.
#pragma once

#include <QClipboard>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QtTest>

#include "app/startup.h"
#include "store/remarkfile.h"
#include "tests/support/fakeprogram.h"
#include "tests/support/fakescan.h"
#include "ui/devicetablemodel.h"
#include "ui/devicetableview.h"
#include "ui/historywindow.h"

namespace lumo::testing {

inline const char* const kArpOutput =
    "echo '? (198.51.100.12) at 02:00:00:00:01:02 [ether] on eth0'\n"
    "echo '? (198.51.100.11) at 02:00:00:00:01:01 [ether] on eth0'\n"
    "echo '? (198.51.100.16) at 02:00:00:00:01:06 [ether] on eth0'";

inline const QString kSentinel = QStringLiteral("clipboard before");

inline StartupSeams fakeWorld(
    const std::shared_ptr<FakeSweep>& sweep,
    std::shared_ptr<const FakeNameTable> names = std::make_shared<FakeNameTable>()) {
    StartupSeams seams;
    seams.scan.lookUpNames = fakeNames(std::move(names));
    seams.openHistory = nullptr;  // a test that wants the history says where
    seams.listInterfaces = [] {
        return Interfaces{{"eth0 (198.51.100.1)"}, {{"eth0 (198.51.100.1)", "198.51.100."}}, {}};
    };
    seams.scan.sweep = FakeSweep::of(sweep);
    seams.scan.findGateway = nullptr;  // not this machine's routes: a test that wants a gateway gives it
    seams.findWakeRoute = [](const std::string& prefix) { return wakeRouteFor(prefix, {}); };  // none
    seams.watch.connectNotifier = nullptr;  // never the session bus: a test that wants one gives its own
    return seams;
}

// One window in a scratch working directory, with the fake sweep and a fake arp on PATH.
struct Session {
    // With historyPath, the window keeps its history there; adjust changes the world further.
    explicit Session(const char* arpScript = kArpOutput, const std::string& historyPath = {},
                     const std::function<void(StartupSeams&)>& adjust = {})
        : arp("arp", arpScript) {
        sweep->answering = {"198.51.100.11", "198.51.100.12"};
        saveRemarks({{"02:00:00:00:01:01", "printer"}});
        StartupSeams seams = fakeWorld(sweep, names);
        if (!historyPath.empty()) {
            seams.openHistory = [historyPath] { return std::make_unique<History>(historyPath); };
        }
        if (adjust) {
            adjust(seams);
        }
        state = startMainWindow(seams);
    }
    ~Session() {
        sweep->release();  // a failed check may leave the sweep held
        state.reset();
    }

    QMainWindow& window() { return *state->myWindow; }
    DeviceTableView& table() { return *state->table; }
    QString cell(int row, int column) { return state->tableModel->index(row, column).data().toString(); }
    QWidget* toast() { return window().findChild<QWidget*>(QStringLiteral("toast")); }

    void pressScan() { QTest::mouseClick(state->scanBtn, Qt::LeftButton); }

    bool scanAndWait() {
        pressScan();
        return QTest::qWaitFor([&] { return state->table->isVisible(); }, 5000);
    }

    // Ctrl+H, then the history window once its rows are in: they are read off the window's thread
    // and arrive a moment after it. Null when none came.
    HistoryWindow* openHistoryWithRows() {
        QTest::keyClick(&window(), Qt::Key_H, Qt::ControlModifier);
        HistoryWindow* history = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                history = window().findChild<HistoryWindow*>();
                return history != nullptr && history->table()->model()->rowCount() > 0;
            },
            2000);
        return history != nullptr && history->table()->model()->rowCount() > 0 ? history : nullptr;
    }

    void clickCell(int row, int column) {
        QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, table().cellRect(row, column).center());
    }

    bool waitToastGone() {
        return QTest::qWaitFor([&] { return toast() == nullptr; }, 3000);
    }

    InTempDir cwd;
    FakeProgram arp;
    std::shared_ptr<FakeSweep> sweep = std::make_shared<FakeSweep>();
    std::shared_ptr<FakeNameTable> names = std::make_shared<FakeNameTable>();  // ip → what the lookup finds
    std::unique_ptr<WindowState> state;
};

}  // namespace lumo::testing

// The device table with 10,000 devices: one refresh plus one paint of the visible cells, and the
// longest stall of the UI thread while a real scan runs (the latter only inside the test LAN).
#include <algorithm>
#include <chrono>
#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include "app/startup.h"
#include "tests/lan/testlan.h"
#include "tests/support/tempdir.h"
#include "ui/devicetableview.h"

namespace {

using Millis = std::chrono::duration<double, std::milli>;

void refreshAndPaint(lumo::WindowState& state) {
    state.devices.clear();
    for (int i = 0; i < 10000; ++i) {
        state.devices.push_back({"10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) +
                                     "." + std::to_string(i % 256),
                                 "02:00:00:00:" + std::to_string(i / 256) + ":" + std::to_string(i % 256),
                                 i % 3 ? "" : "remark " + std::to_string(i), i % 2 == 0});
    }
    state.table->show();
    state.table->resize(760, 500);
    std::vector<double> samples;
    double refreshOnly = 0;
    for (int run = 0; run < 20; ++run) {
        const auto start = std::chrono::steady_clock::now();
        state.refreshTable();
        const auto refreshed = std::chrono::steady_clock::now();
        state.table->viewport()->repaint();
        samples.push_back(Millis(std::chrono::steady_clock::now() - start).count());
        refreshOnly += Millis(refreshed - start).count();
    }
    std::printf("refresh alone: mean %.2f ms\n", refreshOnly / 20);
    std::sort(samples.begin(), samples.end());
    std::printf("refreshTable + paint, 10000 devices: median %.2f ms, worst %.2f ms\n",
                samples[samples.size() / 2], samples.back());
}

// Ticks every millisecond on the UI thread and reports the widest gap between ticks during a scan.
void longestStallDuringScan(lumo::WindowState& state) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 widest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        widest = std::max(widest, now - last);
        last = now;
    });
    ticker.start(1);
    state.scanBtn->click();
    while (state.scanRunning) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    std::printf("longest UI-thread stall during a scan: %.2f ms (%zu devices)\n", widest / 1e6,
                state.devices.size());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    lumo::testing::TestLan lan = lumo::testing::testLanFromEnvironment();
    const std::string why = lan.whyNotInside();

    lumo::testing::InTempDir cwd;  // the scan's log and remarks stay out of the way
    lumo::StartupSeams seams;
    if (!why.empty()) {
        seams.listInterfaces = [] {
            return lumo::Interfaces{{"bench (198.51.100.1)"}, {{"bench (198.51.100.1)", "198.51.100."}}, {}};
        };
    }
    auto state = lumo::startMainWindow(seams);
    if (why.empty()) {
        longestStallDuringScan(*state);
    } else {
        std::printf("skipping the scan stall: %s\n", why.c_str());
    }
    refreshAndPaint(*state);
    return 0;
}

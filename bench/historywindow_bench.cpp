// The device history window on long histories. The rows are read off the UI thread, so what counts
// is the longest time the UI thread is kept from its events while the window opens and fills, and
// while it refreshes after a scan: at 400 days of 15-minute scans of 300 devices, at 500,000 scans,
// and at 10,000 devices over 100,000 scans, where one keystroke in its filter (filter, sort,
// repaint) is timed too. Run by hand:
//   QT_QPA_PLATFORM=offscreen build/check/bench/lumo_historywindow_bench [SCANS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>

#include "app/historycontrol.h"
#include "app/startup.h"
#include "bench/largehistory.h"
#include "logging/logger.h"
#include "tests/support/tempdir.h"
#include "ui/historywindow.h"

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

constexpr int kDevices = 10000;
constexpr int kPresent = 25;  // devices in each scan

std::string macOf(int device) {
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:00:00:%02x:%02x:%02x", device >> 16 & 0xFF, device >> 8 & 0xFF,
                  device & 0xFF);
    return mac;
}

// Devices come and go: each scan sees kPresent devices in a row, a little further on each time, each at a
// fixed address, so that every device of the 10,000 is seen over the scans.
bool recordHistory(const std::string& path, int scans) {
    const auto start = lumo::HistoryClock::now() - std::chrono::minutes(scans);
    lumo::History history(path, start);
    for (int scan = 0; scan < scans; ++scan) {
        const int first =
            static_cast<int>(static_cast<long long>(scan) * (kDevices - kPresent) / std::max(1, scans - 1));
        std::vector<lumo::Device> devices;
        for (int device = first; device < first + kPresent; ++device) {
            devices.push_back(
                {"198.51.100." + std::to_string(device % 254 + 1), macOf(device), "", device % 2 == 0});
        }
        if (!history.record({"bench (198.51.100.1)", "198.51.100.", start + std::chrono::minutes(scan), true,
                             254, devices})) {
            std::fprintf(stderr, "scan %d was not recorded\n", scan);
            return false;
        }
    }
    return true;
}

void report(const char* what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    std::printf("%s: median %.1f ms, worst %.1f ms (%zu runs)\n", what, samples[samples.size() / 2],
                samples.back(), samples.size());
}

// Runs the event loop from start() until filled() holds and a little after (the rows' paint), and
// gives the longest the UI thread spent between two turns of it; start() itself counts. Negative
// when filled() never held.
double longestStall(const std::function<void()>& start, const std::function<bool()>& filled) {
    double longest = 0;
    auto turn = Clock::now();
    QTimer ticks;
    ticks.setInterval(0);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longest = std::max(longest, Millis(now - turn).count());
        turn = now;
    });
    ticks.start();
    turn = Clock::now();
    start();
    const auto began = Clock::now();
    while (!filled()) {
        if (Clock::now() - began > std::chrono::seconds(60)) {
            return -1;
        }
        QCoreApplication::processEvents();
    }
    for (const auto shown = Clock::now(); Clock::now() - shown < std::chrono::milliseconds(100);) {
        QCoreApplication::processEvents();
    }
    return longest;
}

std::unique_ptr<lumo::WindowState> windowOn(const std::string& path) {
    lumo::StartupSeams seams;
    seams.listInterfaces = [] {
        return lumo::Interfaces{{"bench (198.51.100.1)"}, {{"bench (198.51.100.1)", "198.51.100."}}, {}};
    };
    seams.openHistory = [path] { return std::make_unique<lumo::History>(path); };
    auto state = lumo::startMainWindow(seams);
    // The main window's first paint is not the history window's to answer for.
    for (const auto shown = Clock::now(); Clock::now() - shown < std::chrono::milliseconds(200);) {
        QCoreApplication::processEvents();
    }
    return state;
}

int rowsShown(lumo::WindowState& state) {
    return state.historyWindow ? state.historyWindow->table()->model()->rowCount() : 0;
}

// Opens the window five times and refreshes it five times, each time until its rows are shown.
bool measureStalls(const char* what, const std::string& path, int devices) {
    auto state = windowOn(path);
    std::vector<double> opening;
    std::vector<double> refreshing;
    for (int run = 0; run < 5; ++run) {
        opening.push_back(longestStall([&] { lumo::openHistoryWindow(*state); },
                                       [&] { return rowsShown(*state) == devices; }));
        refreshing.push_back(longestStall(
            [&] {
                state->historyWindow->setRows({});  // so that the refreshed rows can be told apart
                lumo::refreshHistoryWindow(*state);
            },
            [&] { return rowsShown(*state) == devices; }));
        delete state->historyWindow.data();
    }
    if (*std::min_element(opening.begin(), opening.end()) < 0 ||
        *std::min_element(refreshing.begin(), refreshing.end()) < 0) {
        std::fprintf(stderr, "%s: the window never showed %d devices\n", what, devices);
        return false;
    }
    std::printf("%s\n", what);
    report("  longest UI-thread stall while the window opens and fills", opening);
    report("  longest UI-thread stall while it refreshes after a scan", refreshing);
    return true;
}

bool measureLargeHistory(const char* what, const lumo::bench::LargeHistory& shape) {
    lumo::testing::TempDir dir;
    const std::string path = dir.file(lumo::kHistoryFileName);
    if (const std::string error = lumo::bench::writeLargeHistory(path, shape, lumo::HistoryClock::now());
        !error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return measureStalls(what, path, shape.devices);
}

void typeKey(QWidget* field, Qt::Key key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &release);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    lumo::discardLog();
    if (!measureLargeHistory("400 days of 15-minute scans of 300 devices (38,400 scans, ~300,000 runs)",
                             {38400, 300, 38}) ||
        !measureLargeHistory("500,000 scans of 300 devices (1,000,000 runs)", {500000, 300, 150})) {
        return 1;
    }

    const int scans = argc > 1 ? std::atoi(argv[1]) : 100000;
    lumo::testing::InTempDir cwd;
    const std::string path = lumo::kHistoryFileName;
    const auto building = Clock::now();
    if (!recordHistory(path, scans)) {
        return 1;
    }
    std::printf("recorded %d scans of %d devices in %.1f s\n", scans, kDevices,
                std::chrono::duration<double>(Clock::now() - building).count());
    if (!measureStalls("10,000 devices over 100,000 scans", path, kDevices)) {
        return 1;
    }

    auto state = windowOn(path);
    if (longestStall([&] { lumo::openHistoryWindow(*state); },
                     [&] { return rowsShown(*state) == kDevices; }) < 0) {
        return 1;
    }
    lumo::HistoryWindow* window = state->historyWindow;
    QLineEdit* filter = window->filterField();
    std::vector<double> keystrokes;
    const QString typed = QStringLiteral("02:00:00:1");
    for (int round = 0; round < 5; ++round) {
        for (const QChar character : typed) {
            const auto start = Clock::now();
            typeKey(filter, Qt::Key_unknown, QString(character));
            window->table()->viewport()->repaint();
            keystrokes.push_back(Millis(Clock::now() - start).count());
        }
        for (int i = 0; i < typed.size(); ++i) {
            const auto start = Clock::now();
            typeKey(filter, Qt::Key_Backspace, {});
            window->table()->viewport()->repaint();
            keystrokes.push_back(Millis(Clock::now() - start).count());
        }
    }
    report("a keystroke in the filter, 10,000 rows", keystrokes);
    return 0;
}

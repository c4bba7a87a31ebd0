// The device history window on a long history: 10,000 devices over 100,000 scans of one network.
// How long the window takes to open (query, rows, first paint), and how long one keystroke in its
// filter takes at 10,000 rows (filter, sort, repaint). Run by hand:
//   QT_QPA_PLATFORM=offscreen build/check/bench/lumo_historywindow_bench [SCANS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

#include "app/historycontrol.h"
#include "app/startup.h"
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

void typeKey(QWidget* field, Qt::Key key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &release);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int scans = argc > 1 ? std::atoi(argv[1]) : 100000;
    lumo::testing::InTempDir cwd;
    const std::string path = lumo::kHistoryFileName;
    const auto building = Clock::now();
    if (!recordHistory(path, scans)) {
        return 1;
    }
    std::printf("recorded %d scans of %d devices in %.1f s\n", scans, kDevices,
                std::chrono::duration<double>(Clock::now() - building).count());

    lumo::StartupSeams seams;
    seams.listInterfaces = [] {
        return lumo::Interfaces{{"bench (198.51.100.1)"}, {{"bench (198.51.100.1)", "198.51.100."}}, {}};
    };
    seams.openHistory = [path] { return std::make_unique<lumo::History>(path); };
    auto state = lumo::startMainWindow(seams);

    std::vector<double> opening;
    for (int run = 0; run < 10; ++run) {
        const auto start = Clock::now();
        lumo::openHistoryWindow(*state);
        state->historyWindow->table()->viewport()->repaint();
        opening.push_back(Millis(Clock::now() - start).count());
        if (state->historyWindow->table()->model()->rowCount() != kDevices) {
            std::fprintf(stderr, "the window shows %d devices\n",
                         state->historyWindow->table()->model()->rowCount());
            return 1;
        }
        delete state->historyWindow.data();
    }
    report("opening the window, 10,000 devices", opening);

    lumo::openHistoryWindow(*state);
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

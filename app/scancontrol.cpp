#include "app/scancontrol.h"

#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/historycontrol.h"
#include "app/namescontrol.h"
#include "discovery/devicelist.h"
#include "ui/announce.h"
#include "ui/devicetablemodel.h"
#include "ui/devicetableview.h"

namespace lumo {
namespace {

// Top: selector, button, bar and label; centre: the table, which scrolls vertically by itself.
void showScanningLayout(WindowState& state) {
    auto* content = new QWidget;
    auto* border = new QVBoxLayout(content);
    auto* top = new QVBoxLayout;
    top->addWidget(state.ifaceSelect);
    top->addWidget(state.scanBtn);
    top->addWidget(state.ProgressBarInfinite);
    top->addWidget(state.progressLabel);
    border->addLayout(top);
    auto* centre = new QStackedWidget;
    centre->addWidget(state.table);
    border->addWidget(centre, 1);
    state.table->hide();                        // until the status message; the stack would show it
    state.myWindow->setCentralWidget(content);  // drops the earlier bar, label and layout
}

}  // namespace

void onScanTapped(WindowState& state) {
    if (state.scanRunning) {
        return;
    }
    state.scanRunning = true;
    stopNamesPass(state);
    state.scanHistory.clear();
    state.joinScanThreads();  // the last scan's threads have ended or are about to

    auto* bar = new QProgressBar;
    bar->setRange(0, 0);  // indeterminate: it animates while shown
    bar->setTextVisible(false);
    state.ProgressBarInfinite = bar;
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    setAccessibleRole(label, QAccessible::StatusBar);
    state.progressLabel = label;
    showScanningLayout(state);

    state.devices.clear();
    state.refreshTable();
    // Each scan's own channel, kept alive by the two threads that use it.
    const auto channel = std::make_shared<ProgressChannel>();
    QMainWindow* window = state.myWindow.get();
    state.sweepTask = std::thread([&state, channel, window, subnet = state.selectedSubnet,
                                   ifaceName = state.selectedIfaceName, label = state.selectedName] {
        const auto started = HistoryClock::now();
        state.sweep(subnet, *channel, [&](const IpSet& onlineIps, bool probesSent) {
            if (onScanDone(onlineIps, probesSent, ifaceName, *channel, state.remarks, state.devices) &&
                state.history) {
                // The window shows the list by now and may edit a remark: only what it never
                // changes is read here.
                std::vector<Device> seen;
                for (const Device& device : state.devices) {
                    seen.push_back({device.IP, device.MAC, {}, device.Online});
                }
                // Off the window's thread: a database held by another lumo may keep it waiting.
                recordScan(state, window,
                           {label, subnet, started, probesSent, onlineIps.size(), std::move(seen)});
            }
        });
    });
    state.relayTask = std::thread([&state, channel, window] {
        relayProgress(*channel, [&state, window](const scanProgress& record) {
            QMetaObject::invokeMethod(
                window, [&state, record] { applyProgress(state, record); }, Qt::QueuedConnection);
        });
    });
}

void recordScan(WindowState& state, QMainWindow* window, const ScanRecord& scan) {
    std::optional<RecordedScan> recorded = state.history->record(scan);
    if (!recorded) {
        return;
    }
    QMetaObject::invokeMethod(
        window,
        [&state, devices = std::move(recorded->devices)] {
            state.scanHistory = devices;
            if (state.tableModel != nullptr) {
                state.tableModel->namesChanged();
            }
            refreshHistoryWindow(state);
        },
        Qt::QueuedConnection);
}

void relayProgress(ProgressChannel& progressChan, const std::function<void(const scanProgress&)>& handOver) {
    while (const std::optional<scanProgress> record = progressChan.receive()) {
        handOver(*record);
    }
}

void applyProgress(WindowState& state, const scanProgress& record) {
    if (record.IP == kStatusScanDone) {
        state.scanRunning = false;
        state.scanned = true;
        if (state.ProgressBarInfinite) {
            state.ProgressBarInfinite->hide();
        }
        if (state.progressLabel) {
            if (record.Unprobed) {
                // The marks are all 🔴 because nothing was asked, not because nothing is up.
                state.progressLabel->setWordWrap(true);
                state.progressLabel->setText(QString::fromUtf8(kUnprobedNotice));
                announce(state.progressLabel, QString::fromUtf8(kUnprobedNotice));
            } else {
                state.progressLabel->hide();
                announce(state.progressLabel, QString::fromUtf8(kStatusScanDone));
            }
        }
        state.table->show();
        state.refreshTable();
        startNamesPass(state);  // the table shows first; names follow as they come
    } else if (record.IP == kStatusArpFailed) {
        state.scanRunning = false;
        state.scanned = true;
        if (state.progressLabel) {
            state.progressLabel->setText(QString::fromUtf8(kStatusArpFailed));
            state.progressLabel->update();
            announce(state.progressLabel, QString::fromUtf8(kStatusArpFailed));
        }
    }
}

}  // namespace lumo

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
#include "app/watchcontrol.h"
#include "app/watchmenu.h"
#include "discovery/devicelist.h"
#include "discovery/probehelper.h"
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
    if (state.watchLine) {
        border->addWidget(state.watchLine);  // only while watching
    }
    state.table->hide();                        // until the status message; the stack would show it
    state.myWindow->setCentralWidget(content);  // drops the earlier bar, label and layout
}

// Each report of the session, handed to the UI thread without waiting.
ScanReports windowReports(WindowState& state) {
    QMainWindow* window = state.myWindow.get();
    const auto onUiThread = [window](std::function<void()> work) {
        QMetaObject::invokeMethod(window, std::move(work), Qt::QueuedConnection);
    };
    ScanReports reports;
    reports.progress = [&state, onUiThread](const scanProgress& record) {
        onUiThread([&state, record] { applyProgress(state, record); });
    };
    reports.recorded = [&state, onUiThread](const RecordedScan& recorded) {
        onUiThread([&state, devices = recorded.devices, networkId = recorded.networkId,
                    lastEventId = recorded.lastEventId] {
            state.scanHistory = devices;
            state.scannedNetworkId = networkId;
            state.lastEventId = lastEventId;
            keepTellMeChoices(state, state.scannedPrefix, devices);
            if (state.tableModel != nullptr) {
                state.tableModel->namesChanged();
            }
            refreshHistoryWindow(state);
        });
    };
    reports.named = [&state, onUiThread](const IdentityRecord& record) {
        onUiThread([&state, record] { keepName(state, record); });
    };
    // The user's scan of the watched network: what it kept is news the watch tells now rather
    // than at its next scan.
    reports.events = [&state, onUiThread, request = state.scannedRequest](const ScanNews&) {
        onUiThread([&state, request] {
            if (state.watch && state.watch->keepsWatchOn(request)) {
                state.watch->catchUp();
            }
        });
    };
    return reports;
}

}  // namespace

void onScanTapped(WindowState& state) {
    if (state.scanRunning) {
        return;
    }
    state.scanRunning = true;
    ++state.scanPresses;
    state.scan.reset();  // the last scan's names pass ends here
    state.scanHistory.clear();
    state.scannedNetworkId = 0;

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
    state.scannedPrefix = state.selectedSubnet;
    state.scannedRequest =
        ScanRequest{state.selectedName, state.selectedSubnet, state.selectedIfaceName, true};
    state.scannedRequest.vendorOf = [vendors = state.vendors.get()](const std::string& mac) {
        return vendors->lookup(mac);  // the registry is behind its own lock
    };
    state.refreshTable();
    state.scan = std::make_unique<ScanSession>(state.scannedRequest, state.remarks, state.devices,
                                               state.history.get(), windowReports(state), state.scanSeams);
}

void applyProgress(WindowState& state, const scanProgress& record) {
    if (record.Status == ScanStatus::Listed) {
        state.scanRunning = false;
        state.scanned = true;
        if (state.ProgressBarInfinite) {
            state.ProgressBarInfinite->hide();
        }
        if (state.progressLabel) {
            if (record.Unprobed) {
                // The marks are all 🔴 because nothing was asked, not because nothing is up.
                state.progressLabel->setWordWrap(true);
                const QString notice = QString::fromStdString(unprobedNotice("lumo"));
                state.progressLabel->setText(notice);
                announce(state.progressLabel, notice);
            } else {
                state.progressLabel->hide();
                announce(state.progressLabel, QString::fromStdString(record.IP));
            }
        }
        state.table->show();
        state.refreshTable();
        resumeWatch(state);
    } else if (record.Status == ScanStatus::ArpFailed) {
        state.scanRunning = false;
        state.scanned = true;
        if (state.progressLabel) {
            const QString text = QString::fromStdString(record.IP);
            state.progressLabel->setText(text);
            state.progressLabel->update();
            announce(state.progressLabel, text);
        }
        resumeWatch(state);
    }
}

}  // namespace lumo

#include "app/watchcontrol.h"

#include <algorithm>
#include <functional>

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QWindow>

#include "app/historycontrol.h"
#include "app/namescontrol.h"
#include "app/tableactions.h"
#include "app/watchmenu.h"
#include "discovery/address.h"
#include "logging/logger.h"
#include "ui/announce.h"
#include "ui/devicetablemodel.h"
#include "ui/devicetableview.h"
#include "ui/inputblocker.h"

namespace lumo {
namespace {

std::optional<MacAtIp> deviceIdAtRow(const WindowState& state, int row) {
    const Device* shown = deviceAtRow(state, row);
    return shown != nullptr ? std::optional<MacAtIp>({shown->MAC, shown->IP}) : std::nullopt;
}

// The row of the first device that matches; 0 when none does.
int rowWhere(const WindowState& state, const std::function<bool(const Device&)>& matches) {
    const auto found = std::find_if(state.devices.begin(), state.devices.end(), matches);
    return found != state.devices.end() ? static_cast<int>(found - state.devices.begin()) + 1 : 0;
}

// The row showing device, its MAC as printed, now; 0 when none does.
int rowOf(const WindowState& state, const MacAtIp& device) {
    return rowWhere(
        state, [&](const Device& shown) { return shown.MAC == device.first && shown.IP == device.second; });
}

QString timeOfDay(std::chrono::system_clock::time_point at) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm"));
}

}  // namespace

void startWatch(WindowState& state, std::chrono::minutes interval) {
    if (state.watch && state.watch->keepsWatchOn(state.scannedRequest)) {
        state.watch->setInterval(interval);  // its scan under way goes on
        return;
    }
    state.watch.reset();  // a scan of the last watch that still sweeps is waited for here
    state.watch =
        std::make_unique<WindowWatch>(state, state.scannedRequest, state.scannedNetworkId, interval);
}

void stopWatch(WindowState& state) {
    if (!state.watch) {
        return;
    }
    state.watch->stop();
    if (state.watch->idle()) {
        state.watch.reset();
    }
}

std::optional<std::chrono::minutes> watchInterval(const WindowState& state) {
    if (!state.watch || state.watch->stopped()) {
        return std::nullopt;
    }
    return state.watch->interval();
}

void resumeWatch(WindowState& state) {
    if (state.watch) {
        state.watch->retryIfDue();
    }
}

bool watchIsIdle(const WindowState& state) {
    return !state.watch || state.watch->idle();
}

WindowWatch::WindowWatch(WindowState& state, ScanRequest request, std::int64_t networkId,
                         std::chrono::minutes interval)
    : m_state(state),
      m_request(std::move(request)),
      m_network(prefixNetwork(m_request.prefix)),
      m_networkId(networkId),
      m_interval(interval) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::VeryCoarseTimer);  // a second early or late is all the same
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { onDue(); });
    auto* line = new QLabel;
    line->setTextFormat(Qt::PlainText);
    setAccessibleRole(line, QAccessible::StatusBar);
    m_state.watchLine = line;
    if (QWidget* content = m_state.myWindow->centralWidget(); content != nullptr && content->layout()) {
        content->layout()->addWidget(line);  // below the table
    }
    connectNotifier();
    m_next = m_state.watchSeams.now() + m_interval;
    m_timer.start(m_state.watchSeams.timerLength(m_interval));
    updateLine(true);
}

WindowWatch::~WindowWatch() {
    m_run.reset();  // its threads end before what they report to
    delete m_state.watchLine;
}

void WindowWatch::stop() {
    m_stopped = true;
    m_timer.stop();
    QObject::disconnect(m_focusWait);
    m_notifier.reset();
    delete m_state.watchLine;  // the layout is as it was before the watch
}

bool WindowWatch::keepsWatchOn(const ScanRequest& request) const {
    return !m_stopped && !m_paused && request.label == m_request.label && request.prefix == m_request.prefix;
}

void WindowWatch::setInterval(std::chrono::minutes interval) {
    m_interval = interval;
    m_next = m_state.watchSeams.now() + m_interval;
    m_timer.start(m_state.watchSeams.timerLength(m_interval));
    updateLine(true);
}

void WindowWatch::retryIfDue() {
    if (m_due) {
        onDue();
    }
}

void WindowWatch::onDue() {
    if (m_stopped || m_paused) {
        return;
    }
    m_due = true;
    if (mustWait()) {
        waitForInput();
        return;
    }
    m_due = false;
    if (!interfaceStillThere()) {
        pause();
        return;
    }
    startRun();
    m_next = m_state.watchSeams.now() + m_interval;
    m_timer.start(m_state.watchSeams.timerLength(m_interval));
    updateLine(false);
}

// The user's own scan, a form or message over a window, or the last watch scan still sweeping (its
// names pass may be cut short by the next).
bool WindowWatch::mustWait() const {
    return m_state.scanRunning || QApplication::activeModalWidget() != nullptr || InputBlocker::anyLive() ||
           (m_run && !m_run->listed);
}

// Each of these ends by an event: the user's scan by its status (resumeWatch), lumo's own forms
// and messages by their blocker's end, a dialog of Qt's by the focus coming back, a watch scan by
// its list. No timer polls meanwhile.
void WindowWatch::waitForInput() {
    if (InputBlocker::anyLive()) {
        InputBlocker::whenNoneLive(&m_timer, [this] { retryIfDue(); });
    }
    if (QApplication::activeModalWidget() != nullptr && !m_focusWait) {
        m_focusWait = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &m_timer, [this] {
            QObject::disconnect(m_focusWait);
            retryIfDue();
        });
    }
}

// The interface the watch began on still holds the network's address: the label names both.
bool WindowWatch::interfaceStillThere() const {
    if (!m_state.listInterfaces) {
        return true;
    }
    const Interfaces now = m_state.listInterfaces();
    const auto found = now.nameToSubnet.find(m_request.label);
    return now.error.empty() && found != now.nameToSubnet.end() && found->second == m_request.prefix;
}

void WindowWatch::startRun() {
    m_run.reset();  // ended: the last one's threads only return
    auto run = std::make_unique<WatchRun>();
    run->number = ++m_runs;
    run->pressesAtStart = m_state.scanPresses;
    run->remarks = m_state.remarks;  // a copy: the window edits its own while the scan runs
    WatchRun& started = *run;
    m_run = std::move(run);
    started.session =
        std::make_unique<ScanSession>(m_request, started.remarks, started.devices, m_state.history.get(),
                                      runReports(started.number), m_state.scanSeams);
}

ScanReports WindowWatch::runReports(std::uint64_t number) {
    QTimer* context = &m_timer;
    const auto onUiThread = [context](std::function<void()> work) {
        QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
    };
    ScanReports reports;
    reports.listed = [this, number, onUiThread](const ScanListed& listed) {
        onUiThread([this, number, listed] { onListed(number, listed); });
    };
    reports.recorded = [this, number, onUiThread](const RecordedScan& recorded) {
        onUiThread([this, number, recorded] { onRecorded(number, recorded); });
    };
    reports.named = [this, onUiThread](const MacAtIp& device, NameSource source, const std::string& name) {
        onUiThread([this, device, source, name] { keepName(m_state, device, source, name); });
    };
    reports.events = [this, onUiThread](const std::vector<WatchEvent>& events) {
        onUiThread([this, events] { onEvents(events); });
    };
    return reports;
}

WatchRun* WindowWatch::currentRun(std::uint64_t number) {
    return !m_stopped && m_run && m_run->number == number ? m_run.get() : nullptr;
}

void WindowWatch::onListed(std::uint64_t number, const ScanListed& listed) {
    WatchRun* run = currentRun(number);
    if (run == nullptr) {
        return;
    }
    run->listed = true;
    // Only while the table shows the watched network, and no press of the button came since: that
    // press's scan is the one to show.
    if (listed.outcome == ScanStatus::Listed && !m_paused && !m_state.scanRunning &&
        m_state.scanPresses == run->pressesAtStart && m_state.scannedPrefix == m_request.prefix &&
        !m_state.table->isHidden()) {
        swapIn(*run);
    }
    QTimer::singleShot(0, &m_timer, [this] { retryIfDue(); });  // a scan that waited for this one
}

// The list as the session filled it, with the remarks as they are now; the selected and the
// current cell stay on their device where it is still listed, and nothing is copied.
void WindowWatch::swapIn(WatchRun& run) {
    DeviceTableView& table = *m_state.table;
    const QPoint selectedCell = table.selectedCell();
    const QModelIndex current = table.currentIndex();
    const std::optional<MacAtIp> selected = deviceIdAtRow(m_state, selectedCell.x());
    const std::optional<MacAtIp> atCurrent = deviceIdAtRow(m_state, current.row());

    m_state.devices = run.devices;  // a copy: the session still reads its own
    for (Device& device : m_state.devices) {
        const auto remark = m_state.remarks.find(device.MAC);
        device.Remark = remark != m_state.remarks.end() ? remark->second : std::string();
    }
    run.swappedIn = true;
    m_state.refreshTable();

    if (const int row = selected ? rowOf(m_state, *selected) : 0; row > 0) {
        table.moveSelectionTo(row, selectedCell.y());
    }
    if (const int row = atCurrent ? rowOf(m_state, *atCurrent) : 0; row > 0) {
        table.selectionModel()->setCurrentIndex(m_state.tableModel->index(row, current.column()),
                                                QItemSelectionModel::NoUpdate);
    }
}

void WindowWatch::onRecorded(std::uint64_t number, const RecordedScan& recorded) {
    WatchRun* run = currentRun(number);
    if (run == nullptr) {
        return;
    }
    // What the table shows is this scan's, of whichever network: watching "this network" from it
    // then watches that one.
    if (run->swappedIn && m_state.scannedPrefix == m_request.prefix) {
        m_state.scanHistory = recorded.devices;
        m_state.scannedNetworkId = recorded.networkId;
        keepTellMeChoices(m_state, m_request.prefix, recorded.devices);
        m_state.tableModel->namesChanged();
        refreshHistoryWindow(m_state);
    }
    if (m_networkId == 0) {
        m_networkId = recorded.networkId;
    } else if (recorded.networkId != 0 && recorded.networkId != m_networkId) {
        pause();  // another gateway on the prefix: another network, not the one watched
    }
}

// Also of a scan whose names pass the next one cut short: its events are still news.
void WindowWatch::onEvents(const std::vector<WatchEvent>& events) {
    if (m_stopped || m_paused || !m_notifier) {
        return;
    }
    std::vector<WatchEvent> named = events;
    for (WatchEvent& event : named) {
        if (event.kind == WatchEventKind::Gone && event.name.empty()) {
            // Absent, so the scan found no name for it: the notice names it as the window knew it.
            event.name = namesOf(m_state, Device{event.ip, event.mac, {}, false}).first();
        }
    }
    for (const WatchNotice& notice : noticesOf(named)) {
        const bool served = m_notifier->show(notice);
        if (served == m_toldNoServer) {
            // Said once while there is none: the watch goes on without; a server that started
            // since takes the words off the line.
            m_toldNoServer = !served;
            if (!served) {
                logInfo("no notification server", {{"network", m_network}});
            }
            updateLine(true);
        }
    }
}

void WindowWatch::pause() {
    m_paused = true;
    m_timer.stop();
    logInfo("watch paused", {{"network", m_network}});
    updateLine(true);
}

void WindowWatch::connectNotifier() {
    if (!m_state.watchSeams.connectNotifier) {
        return;
    }
    m_notifier = m_state.watchSeams.connectNotifier();
    if (m_notifier) {
        m_notifier->onShowDevice = [this](const MacAtIp& device) { showDevice(device); };
    }
}

// "Show/查看" on a notice: the window comes up with the device's row selected, copying nothing.
void WindowWatch::showDevice(const MacAtIp& device) {
    QMainWindow& window = *m_state.myWindow;
    if (window.isMinimized()) {
        window.showNormal();
    }
    window.raise();
    window.activateWindow();
    if (m_state.scannedPrefix != m_request.prefix) {
        return;
    }
    const int row = rowWhere(m_state, [&](const Device& shown) {
        return historyMacKey(shown.MAC) == device.first && shown.IP == device.second;  // the history's form
    });
    if (row > 0) {
        m_state.table->moveSelectionTo(row, ColumnIp);
        m_state.table->scrollTo(m_state.tableModel->index(row, ColumnIp));
    }
}

void WindowWatch::updateLine(bool announceIt) {
    QLabel* line = m_state.watchLine;
    if (line == nullptr) {
        return;
    }
    const QString network = QString::fromStdString(m_network);
    const QString next = timeOfDay(m_next);
    QString text;
    if (m_paused) {
        text = QStringLiteral("Watch of %1 paused: the network changed/%1 的监视已暂停：网络已变化")
                   .arg(network);
    } else if (m_toldNoServer) {
        text = QStringLiteral(
                   "Watching %1 · next scan %2 · no notification server/监视中 · 下次扫描 %2 · "
                   "没有通知服务")
                   .arg(network, next);
    } else {
        text = QStringLiteral("Watching %1 · next scan %2/监视中 · 下次扫描 %2").arg(network, next);
    }
    line->setText(text);
    if (announceIt) {
        announce(line, text);
    } else {
        line->setAccessibleName(text);  // said when asked, not at every scan
    }
}

}  // namespace lumo

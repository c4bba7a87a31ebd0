#include "app/watchcontrol.h"

#include <algorithm>
#include <functional>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QWindow>

#include "app/historycontrol.h"
#include "app/namescontrol.h"
#include "app/tableactions.h"
#include "app/watchmenu.h"
#include "app/watchtable.h"
#include "discovery/address.h"
#include "discovery/gateway.h"
#include "discovery/probehelper.h"
#include "logging/logger.h"
#include "ui/announce.h"
#include "ui/devicetablemodel.h"
#include "ui/devicetableview.h"
#include "ui/inputblocker.h"
#include "ui/watchlinetext.h"

namespace lumo {
namespace {

WatchTarget targetOf(const WindowState& state, const ScanRequest& request, std::int64_t networkId,
                     std::chrono::minutes interval) {
    WatchTarget target;
    target.label = request.label;
    target.prefix = request.prefix;
    target.network = networkId;
    target.interval = interval;
    target.grace = request.grace;
    target.scanAtOnce = false;  // the table shows a scan of a moment ago
    target.toldUpTo = state.lastEventId;
    target.vendorOf = [vendors = state.vendors.get()](const std::string& mac) {
        return vendors != nullptr ? vendors->lookup(mac) : MacVendor();  // behind the registry's own lock
    };
    return target;
}

WatchWorld worldOf(const WindowState& state, const std::string& label, const std::string& prefix) {
    WatchWorld world;
    world.now = state.watchSeams.now;
    // Without a list of its own the window takes the interface as still there.
    world.listInterfaces =
        state.listInterfaces ? state.listInterfaces : std::function<Interfaces()>([label, prefix] {
            return Interfaces{{label}, {{label, prefix}}, {}};
        });
    world.defaultGateway = state.scanSeams.findGateway;
    return world;
}

}  // namespace

void startWatch(WindowState& state, std::chrono::minutes interval) {
    if (state.watch && state.watch->keepsWatchOn(state.scannedRequest) &&
        (state.scannedNetworkId == 0 || state.scannedNetworkId == state.watch->network())) {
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

WindowWatch::WindowWatch(WindowState& state, const ScanRequest& request, std::int64_t networkId,
                         std::chrono::minutes interval)
    : m_state(state),
      m_network(prefixNetwork(request.prefix)),
      m_interval(interval),
      m_policy(targetOf(state, request, networkId, interval), worldOf(state, request.label, request.prefix)) {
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
    startTimer();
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
    return !m_stopped && request.label == m_policy.target().label &&
           request.prefix == m_policy.target().prefix;
}

void WindowWatch::setInterval(std::chrono::minutes interval) {
    m_interval = interval;
    m_policy.setInterval(interval);
    startTimer();
    updateLine(true);
}

void WindowWatch::retryIfDue() {
    if (m_due) {
        onDue();
    }
}

// The read runs on the history's worker, never on the UI thread; what it found is told back here,
// through a guard of the watch, which may be gone by then.
void WindowWatch::catchUp() {
    const CatchUpQuery query = m_policy.catchUpQuery();
    if (!m_state.historyWorker || query.network == 0) {
        return;
    }
    m_state.historyWorker->post([main = m_state.myWindow.get(), guard = QPointer<QTimer>(&m_timer), this,
                                 query](History& history) mutable {
        CaughtUp read = readCatchUp(history, query);
        QMetaObject::invokeMethod(
            main,
            [guard = std::move(guard), this, read = std::move(read)] {
                if (guard) {
                    tell(m_policy.caughtUp(read));
                }
            },
            Qt::QueuedConnection);
    });
}

void WindowWatch::startTimer() {
    m_next = m_state.watchSeams.now() + m_interval;
    m_timer.start(m_state.watchSeams.timerLength(
        std::chrono::duration_cast<std::chrono::milliseconds>(m_policy.untilDue())));
}

void WindowWatch::onDue() {
    if (m_stopped) {
        return;
    }
    m_due = true;
    if (mustWait()) {
        waitForInput();
        return;
    }
    m_due = false;
    const bool wasPaused = m_policy.paused();
    WatchDue due = m_policy.due();  // paused or not, it looks again at each interval
    tell(due.tell);
    if (due.scan) {
        startRun();
    }
    startTimer();
    updateLine(wasPaused != m_policy.paused());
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

void WindowWatch::startRun() {
    m_run.reset();  // ended: the last one's threads only return
    auto run = std::make_unique<WatchScanRun>();
    run->number = ++m_runs;
    run->pressesAtStart = m_state.scanPresses;
    run->remarks = m_state.remarks;  // a copy: the window edits its own while the scan runs
    WatchScanRun& started = *run;
    m_run = std::move(run);
    started.session =
        std::make_unique<ScanSession>(m_policy.request(), started.remarks, started.devices,
                                      m_state.history.get(), runReports(started.number), m_state.scanSeams);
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
    reports.named = [this, onUiThread](const IdentityRecord& record) {
        onUiThread([this, record] { keepName(m_state, record); });
    };
    reports.events = [this, number, onUiThread](const ScanNews& news) {
        onUiThread([this, number, news] {
            if (WatchScanRun* run = currentRun(number)) {
                run->end.news = news;
            }
        });
    };
    reports.ended = [this, number, onUiThread] { onUiThread([this, number] { onEnded(number); }); };
    return reports;
}

WatchScanRun* WindowWatch::currentRun(std::uint64_t number) {
    return !m_stopped && m_run && m_run->number == number ? m_run.get() : nullptr;
}

void WindowWatch::onListed(std::uint64_t number, const ScanListed& listed) {
    WatchScanRun* run = currentRun(number);
    if (run == nullptr) {
        return;
    }
    run->listed = true;
    run->end.listed = listed.outcome == ScanStatus::Listed;
    run->end.probesSent = listed.probesSent;
    // Only while the table shows the watched network, and no press of the button came since: that
    // press's scan is the one to show. A paused watch's scan is of another network.
    if (run->end.listed && !m_policy.paused() && !m_state.scanRunning &&
        m_state.scanPresses == run->pressesAtStart && m_state.scannedPrefix == m_policy.target().prefix &&
        !m_state.table->isHidden()) {
        swapInList(m_state, run->devices);
        run->swappedIn = true;
    }
    QTimer::singleShot(0, &m_timer, [this] { retryIfDue(); });  // a scan that waited for this one
}

void WindowWatch::onRecorded(std::uint64_t number, const RecordedScan& recorded) {
    WatchScanRun* run = currentRun(number);
    // What the table shows is this scan's, of whichever network: watching "this network" from it
    // then watches that one.
    if (run != nullptr && run->swappedIn && m_state.scannedPrefix == m_policy.target().prefix) {
        m_state.scanHistory = recorded.devices;
        m_state.scannedNetworkId = recorded.networkId;
        m_state.lastEventId = recorded.lastEventId;
        keepTellMeChoices(m_state, m_policy.target().prefix, recorded.devices);
        m_state.tableModel->namesChanged();
        refreshHistoryWindow(m_state);
    }
}

// Also of a scan whose names pass the next one cut short: what it kept is told all the same.
void WindowWatch::onEnded(std::uint64_t number) {
    WatchScanRun* run = currentRun(number);
    if (run == nullptr) {
        return;
    }
    const bool wasPaused = m_policy.paused();
    tell(m_policy.judge(run->end));
    catchUp();
    if (m_policy.unprobed() && !m_toldUnprobed && m_notifier) {
        // Every device 🔴 because nothing could be asked: said once, as a press of Scan says it.
        m_notifier->show({"Online status could not be checked/无法检查在线状态", unprobedNotice("lumo"), {}});
    }
    const bool unprobedChanged = m_policy.unprobed() != m_toldUnprobed;
    m_toldUnprobed = m_policy.unprobed();
    updateLine(wasPaused != m_policy.paused() || unprobedChanged);
}

void WindowWatch::tell(const std::vector<WatchEvent>& events) {
    if (m_stopped || !m_notifier || events.empty()) {
        return;
    }
    for (const WatchNotice& notice : noticesOf(events)) {
        const bool served = m_notifier->show(notice);
        if (served == m_toldNoServer) {
            // Said once while there is none: the watch goes on without; a server that started
            // since takes the words off the line.
            m_toldNoServer = !served;
            m_noticeFailure.clear();  // for want of a server, or moot while there is none
            if (!served) {
                logInfo("no notification server", {{"network", m_network}});
            }
            updateLine(true);
        }
    }
}

void WindowWatch::connectNotifier() {
    if (!m_state.watchSeams.connectNotifier) {
        return;
    }
    m_notifier = m_state.watchSeams.connectNotifier();
    if (m_notifier) {
        m_notifier->onShowDevice = [this](const MacAtIp& device) {
            showDeviceRow(m_state, m_policy.target().prefix, device);
        };
        m_notifier->onOutcome = [this](const std::string& error) { noticeAnswered(error); };
    }
}

void WindowWatch::noticeAnswered(const std::string& error) {
    const bool changed = error.empty() != m_noticeFailure.empty() && !m_toldNoServer;
    if (changed && !error.empty()) {
        logInfo("notices failing", {{"network", m_network}, {"err", error}});
    }
    m_noticeFailure = error;
    updateLine(changed);
}

void WindowWatch::updateLine(bool announceIt) {
    QLabel* line = m_state.watchLine;
    if (line == nullptr) {
        return;
    }
    const QString text = watchLineText(
        {m_network, m_next, m_policy.paused(), m_toldNoServer, m_noticeFailure, m_toldUnprobed});
    line->setText(text);
    if (announceIt) {
        announce(line, text);
    } else {
        line->setAccessibleName(text);  // said when asked, not at every scan
    }
}

}  // namespace lumo

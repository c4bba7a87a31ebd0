#include "app/historycontrol.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QUrl>

#include "app/exportfile.h"
#include "app/importcontrol.h"
#include "app/watchmenu.h"
#include "discovery/address.h"
#include "export/devicecsv.h"
#include "ui/errormessage.h"
#include "ui/historyrows.h"
#include "ui/historywindow.h"
#include "ui/inputblocker.h"
#include "ui/plaintooltip.h"
#include "ui/toast.h"

namespace lumo {
namespace {

// The rows the window shows, in its order, as CSV with the main export's rules.
std::string shownRowsCsv(const HistoryWindow& window) {
    const auto* model = window.table()->model();
    std::vector<std::string> header;
    header.reserve(HistoryPresence);
    for (int column = 0; column < HistoryPresence; ++column) {
        header.push_back(historyColumnTitle(column).toStdString());
    }
    std::string csv = std::string(kCsvByteOrderMark) + csvRow(header);
    for (int row = 0; row < model->rowCount(); ++row) {
        std::vector<std::string> fields;
        fields.reserve(HistoryPresence);
        for (int column = 0; column < HistoryPresence; ++column) {
            fields.push_back(model->index(row, column).data().toString().toStdString());
        }
        csv += csvRow(fields);
    }
    return csv;
}

// Asks before the device's history goes; its remark stays.
void confirmForget(WindowState& state, HistoryWindow* window, const QString& mac) {
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Forget/忘记"),
                                QStringLiteral("Forget the history of %1?/忘记 %1 的历史？").arg(mac),
                                QMessageBox::Yes | QMessageBox::No, window);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    new InputBlocker(window, box);
    QObject::connect(box, &QMessageBox::finished, window, [&state, window, box, mac](int) {
        window->activateWindow();
        if (box->clickedButton() == box->button(QMessageBox::Yes) && state.historyWorker) {
            state.historyWorker->post([prefix = state.selectedSubnet, mac = mac.toStdString()](
                                          History& history) { history.forget(prefix, mac); });
            state.tellMeChosen.erase({state.selectedSubnet, historyMacKey(mac.toStdString()).value_or("")});
            refreshHistoryWindow(state);  // queued behind the forget
        }
    });
    box->show();
    box->activateWindow();
}

// Why a magic packet cannot leave for prefix's network now.
QString noWakeRouteText(const WakeRouteLookup& lookup, const std::string& prefix) {
    if (!lookup.error.empty()) {
        return QString::fromStdString(lookup.error);
    }
    if (!lookup.cannotBroadcast.empty()) {
        return QStringLiteral("%1 cannot broadcast/%1 无法广播")
            .arg(QString::fromStdString(lookup.cannotBroadcast));
    }
    return QStringLiteral("No interface on %1 now/当前没有位于 %1 的网卡")
        .arg(QString::fromStdString(prefixNetwork(prefix)));
}

// Enabled only while an interface holds the network; otherwise its tooltip says why not.
void addWakeAction(WindowState& state, HistoryWindow* window, QMenu* menu, const QString& mac) {
    QAction* wake = menu->addAction(QString::fromUtf8(kWakeAction));
    if (!state.findWakeRoute) {
        wake->setEnabled(false);
        wake->setToolTip(QStringLiteral("Wake-on-LAN is off/网络唤醒已关闭"));
        menu->setToolTipsVisible(true);
        return;
    }
    const WakeRouteLookup lookup = state.findWakeRoute(state.selectedSubnet);
    if (!lookup.route) {
        wake->setEnabled(false);
        wake->setToolTip(plainTooltip(noWakeRouteText(lookup, state.selectedSubnet)));  // names an interface
        menu->setToolTipsVisible(true);
        return;
    }
    QObject::connect(wake, &QAction::triggered, window, [window, mac, route = *lookup.route] {
        const std::string error = wakeDevice(route, mac.toStdString());
        if (error.empty()) {
            showToast(window, QString::fromUtf8(kWakeNotice));
        } else {
            showErrorMessage(window,
                             QStringLiteral("Wake-up failed/唤醒失败: ") + QString::fromStdString(error));
        }
    });
}

// Through the desktop's opener; with no web browser to hand the page to, a message says so.
void openWebPage(HistoryWindow* window, const QString& ip) {
    const QUrl page(QStringLiteral("http://%1/").arg(ip));
    if (!QDesktopServices::openUrl(page)) {
        showErrorMessage(window, QStringLiteral("No web browser to open the page/没有可打开网页的浏览器: ") +
                                     page.toString());
    }
}

// What the window does as a whole, whichever row the menu is on: the export of the rows shown
// (while there is a table to export) and the import of known devices.
void addWindowActions(WindowState& state, HistoryWindow* window, QMenu* menu) {
    if (window->table()->isVisible()) {
        menu->addAction(QString::fromUtf8(kExportAction), menu, [&state, window] {
            writeExportFile(state, window, static_cast<std::size_t>(window->table()->model()->rowCount()),
                            shownRowsCsv(*window));
        });
    }
    menu->addAction(QString::fromUtf8(kImportAction), menu,
                    [&state, window] { importKnownDevices(state, window); });
}

void openHistoryMenu(WindowState& state, HistoryWindow* window, int tableRow, const QPoint& at) {
    auto* menu = new QMenu(window);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const HistoryRow* row = window->shownRow(tableRow);
    if (row == nullptr) {
        addWindowActions(state, window, menu);
        menu->popup(at);
        return;
    }
    const QString mac = row->mac;
    const QString ip = row->lastIp;
    menu->addAction(QString::fromUtf8(kCopyMacAction), menu, [window, mac] {
        QGuiApplication::clipboard()->setText(mac);
        showToast(window, QString::fromUtf8(kCopyNotice));
    });
    addWakeAction(state, window, menu, mac);
    menu->addAction(QString::fromUtf8(kOpenPageAction), menu, [window, ip] { openWebPage(window, ip); });
    addWindowActions(state, window, menu);
    menu->addAction(QString::fromUtf8(kForgetAction), menu,
                    [&state, window, mac] { confirmForget(state, window, mac); });
    addTellMeAction(
        state, menu, state.selectedSubnet, mac.toStdString(),
        tellMeOf(state, state.selectedSubnet, Device{{}, mac.toStdString(), {}, false}, row->tellMe),
        [&state](bool) { refreshHistoryWindow(state); });  // queued behind the change
    menu->popup(at);
}

}  // namespace

QString historyOffText(const WindowState& state) {
    const QString why = state.history ? QString::fromStdString(state.history->offReason()) : QString();
    return why.isEmpty() ? QStringLiteral("Device history is off/设备历史已关闭")
                         : QStringLiteral("Device history is off/设备历史已关闭: ") + why;
}

void openHistoryWindow(WindowState& state) {
    if (state.historyWindow == nullptr) {
        auto* window = new HistoryWindow(state.myWindow.get());
        window->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(
            window, &HistoryWindow::menuRequested, window,
            [&state, window](int row, const QPoint& at) { openHistoryMenu(state, window, row, at); });
        state.historyWindow = window;
        if (state.historyWorker) {
            refreshHistoryWindow(state);
        } else {
            window->showOff(historyOffText(state));  // says why, rather than open empty
        }
    }
    state.historyWindow->show();
    state.historyWindow->raise();
    state.historyWindow->activateWindow();
}

void refreshHistoryWindow(WindowState& state) {
    if (state.historyWindow == nullptr || !state.historyWorker) {
        return;
    }
    // The rows are read and made on the worker's thread, from copies of what the window owns; the
    // UI thread only shows them.
    // The window may close meanwhile: its guard is made here and only moved on the worker's thread.
    state.historyWorker->post([main = state.myWindow.get(), window = state.historyWindow,
                               prefix = state.selectedSubnet, remarks = state.remarks,
                               vendors = state.vendors.get()](History& history) mutable {
        std::vector<HistoryRow> rows = historyRows(history.knownDevices(prefix), remarks, *vendors);
        QMetaObject::invokeMethod(
            main,
            [window = std::move(window), rows = std::move(rows)]() mutable {
                if (window) {
                    window->setRows(std::move(rows));
                }
            },
            Qt::QueuedConnection);
    });
}

}  // namespace lumo

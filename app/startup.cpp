#include "app/startup.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include "app/appidentity.h"
#include "app/commandline.h"
#include "app/historycontrol.h"
#include "app/logsetup.h"
#include "app/namescontrol.h"
#include "app/quitsignals.h"
#include "app/scancontrol.h"
#include "app/tableactions.h"
#include "app/translations.h"
#include "app/watchcontrol.h"
#include "discovery/openfilelimit.h"
#include "logging/logger.h"
#include "process/childprocess.h"
#include "store/remarkfile.h"
#include "ui/addresstext.h"
#include "ui/devicetablemodel.h"
#include "ui/devicetableview.h"
#include "ui/errormessage.h"
#include "ui/icons.h"
#include "ui/vendortext.h"

namespace lumo {
namespace {

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;
constexpr int kMinimumDeviceRows = 3;

void showNoInterfaceError(QMainWindow& window) {
    window.show();
    showErrorMessage(&window, QStringLiteral("未找到可用网卡"));
}

// Closing the main window ends the program even while a form or message lies over it (their
// windows would otherwise keep the application running).
class QuitWhenClosed : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            QCoreApplication::quit();
        }
        return false;
    }
};

void buildTable(WindowState& state) {
    auto* model = new DeviceTableModel(state.devices);
    state.table = new DeviceTableView(model);
    model->setParent(state.table);
    state.tableModel = model;
    model->setVendorDescription(
        [&state](const std::string& mac) { return vendorDescription(state.vendors->lookup(mac)); });
    model->setAddressDescription([&state](const Device& device) {
        const auto history = state.scanHistory.find({device.MAC, device.IP});
        return addressDescription(device.IP, state.scannedPrefix, namesOf(state, device),
                                  history != state.scanHistory.end() ? &history->second : nullptr);
    });
    QObject::connect(state.table, &DeviceTableView::cellSelected, state.table,
                     [&state](int row, int column) { onCellSelected(state, row, column); });
    QObject::connect(state.table, &DeviceTableView::editRequested, state.table,
                     [&state](int row, int) { openRemarkDialog(state, row); });
    QObject::connect(state.table, &DeviceTableView::copyRequested, state.table,
                     [&state](int row, int column) { onCellSelected(state, row, column); });
    QObject::connect(state.table, &DeviceTableView::menuRequested, state.table,
                     [&state](int row, int, const QPoint& at) { openTableMenu(state, row, at); });
}

void buildSelector(WindowState& state) {
    state.ifaceSelect = new QComboBox;
    state.ifaceSelect->setPlaceholderText(QStringLiteral("(Select one)"));
    for (const std::string& name : state.names) {
        state.ifaceSelect->addItem(QString::fromStdString(name));
    }
    QObject::connect(
        state.ifaceSelect, &QComboBox::currentIndexChanged, state.ifaceSelect,
        [&state](int index) { state.onInterfaceChanged(state.ifaceSelect->itemText(index).toStdString()); });
    state.ifaceSelect->setCurrentIndex(0);
}

// Wide enough for all five columns beside the table's scroll bar (the table scrolls vertically
// only), high enough for the controls above it and a few device rows.
QSize minimumWindowSize(const WindowState& state) {
    const QStyle* style = state.myWindow->style();
    const int marginsX =
        style->pixelMetric(QStyle::PM_LayoutLeftMargin) + style->pixelMetric(QStyle::PM_LayoutRightMargin);
    const int marginsY =
        style->pixelMetric(QStyle::PM_LayoutTopMargin) + style->pixelMetric(QStyle::PM_LayoutBottomMargin);
    const int spacing = style->pixelMetric(QStyle::PM_LayoutVerticalSpacing);
    const DeviceTableView& table = *state.table;
    const int frame = 2 * table.frameWidth();
    const int width =
        marginsX + frame + table.horizontalHeader()->length() + table.verticalScrollBar()->sizeHint().width();
    const int controls = state.ifaceSelect->sizeHint().height() + state.scanBtn->sizeHint().height() +
                         QProgressBar().sizeHint().height() + QLabel(QStringLiteral("X")).sizeHint().height();
    const int rows = table.rowHeight(0) + kMinimumDeviceRows * kDeviceRowHeight;
    return {width, marginsY + controls + 4 * spacing + frame + rows};
}

void buildIdleContent(WindowState& state) {
    auto* content = new QWidget;
    auto* box = new QVBoxLayout(content);
    box->addWidget(state.ifaceSelect);
    box->addWidget(state.scanBtn);
    box->addStretch();
    state.myWindow->setCentralWidget(content);
}

// Nothing uses the history now: no scan, watch scan or names pass is under way, and no read of the history
// window's runs or waits. Only the UI thread starts either, so it stays so.
bool historyIsIdle(WindowState& state) {
    return (!state.scan || state.scan->ended()) && watchIsIdle(state) &&
           (!state.historyWorker || state.historyWorker->idle());
}

// The last connection to close folds the journal back into the database and removes -wal and -shm.
void closeHistory(WindowState& state) {
    state.watch.reset();  // ended, as the scan: their threads only return
    state.scan.reset();
    state.historyWorker.reset();
    state.history.reset();
}

// --help and --version, or no display: says so and ends before the toolkit starts.
void answerBeforeWindowOrGoOn(int argc, char** argv) {
    const std::optional<EarlyExit> early =
        answerBeforeWindow(std::vector<std::string>(argv + 1, argv + argc));
    if (!early) {
        return;
    }
    std::FILE* out = early->onStandardError ? stderr : stdout;
    const bool said = std::fputs(early->text.c_str(), out) >= 0 && std::fflush(out) == 0;
    std::exit(said ? early->status : 1);
}

}  // namespace

QString chooseExportFileWithDialog(QWidget* parent, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Export CSV/导出 CSV"), suggested,
                                        QStringLiteral("CSV (*.csv)"));
}

QString chooseImportFileWithDialog(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Import known devices/导入已知设备"),
                                        QDir::currentPath());
}

void declareIdentity() {
    QCoreApplication::setApplicationName(QString::fromLatin1(identity::kName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(identity::kVersion));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(identity::kId));
}

std::unique_ptr<WindowState> startMainWindow(const StartupSeams& seams) {
    QApplication::setWindowIcon(QIcon(QString::fromLatin1(identity::kIconResource)));
    qApp->setProperty("buildNumber", identity::kBuild);
    qApp->setProperty("releaseBuild", identity::kRelease);
    auto state = std::make_unique<WindowState>();
    state->myWindow = std::make_unique<QMainWindow>();
    state->myWindow->setWindowTitle(QStringLiteral("局域网设备扫描"));

    const Interfaces interfaces = seams.listInterfaces();
    if (!interfaces.error.empty() || interfaces.names.empty()) {
        showNoInterfaceError(*state->myWindow);
        return state;
    }
    state->names = interfaces.names;
    state->nameToSubnet = interfaces.nameToSubnet;
    state->selectedName = state->names.front();
    state->selectedSubnet = state->nameToSubnet[state->selectedName];
    state->selectedIfaceName =
        state->selectedName.substr(0, state->selectedName.find_first_of(" \t\n\v\f\r"));
    state->remarks = loadRemarks();
    state->scanSeams = seams.scan;
    state->chooseExportFile = seams.chooseExportFile;
    state->chooseImportFile = seams.chooseImportFile;
    if (seams.openHistory) {
        state->history = seams.openHistory();
    }
    if (state->history && state->history->isOn()) {
        state->historyWorker = std::make_unique<HistoryWorker>(*state->history);
    }
    state->findWakeRoute = seams.findWakeRoute;
    state->watchSeams = seams.watch;
    state->listInterfaces = seams.listInterfaces;
    state->vendors = std::make_unique<BackgroundVendors>(seams.vendorDirectory);

    buildTable(*state);
    buildSelector(*state);
    state->scanBtn = new QPushButton(searchIcon(), QStringLiteral("扫描局域网"));
    // For whoever reads no Chinese: what the only button does.
    state->scanBtn->setToolTip(QStringLiteral("Scan the LAN"));
    state->scanBtn->setAccessibleDescription(QStringLiteral("Scan the LAN"));
    WindowState* shared = state.get();
    QObject::connect(state->scanBtn, &QPushButton::clicked, state->scanBtn,
                     [shared] { onScanTapped(*shared); });
    auto* history = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), state->myWindow.get());
    QObject::connect(history, &QShortcut::activated, history, [shared] { openHistoryWindow(*shared); });
    // From every window of lumo's, the history's too: quitting is closing the main window.
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), state->myWindow.get());
    quit->setContext(Qt::ApplicationShortcut);
    QObject::connect(quit, &QShortcut::activated, state->myWindow.get(), &QWidget::close);

    buildIdleContent(*state);
    state->myWindow->setMinimumSize(minimumWindowSize(*state));
    state->myWindow->resize(kWindowWidth, kWindowHeight);
    state->myWindow->show();
    return state;
}

void runLumo(int argc, char** argv, const StartupSeams& seams,
             const std::function<void(WindowState&)>& onStarted) {
    answerBeforeWindowOrGoOn(argc, argv);
    const std::string signalsError = catchQuitSignals();
    setUpLogging();
    if (!signalsError.empty()) {
        logInfo("quit signals not caught", {{"err", signalsError}});
    }
    raiseOpenFileLimit();
    declareIdentity();
    QApplication app(argc, argv);
    installTranslations();
    auto state = startMainWindow(seams);
    state->myWindow->installEventFilter(new QuitWhenClosed(state->myWindow.get()));
    onQuitSignal(state->myWindow.get(), [window = state->myWindow.get()] { window->close(); });
    if (onStarted) {
        onStarted(*state);
    }
    QApplication::exec();
    // Scans may still be running: end at once, as a closed window promises, without waiting for
    // them or tearing down what their threads still use; an arp or probe helper they started goes too.
    killRunningChildren();
    // An idle history is closed first, so that no journal stays beside it; one in use is left to
    // the next start, which recovers its journal.
    if (historyIsIdle(*state)) {
        closeHistory(*state);
    }
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace lumo

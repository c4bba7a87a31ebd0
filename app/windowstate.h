// The values the window's callbacks share, created once at start-up and kept until the end.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "app/watchseams.h"
#include "discovery/device.h"
#include "discovery/interfaces.h"
#include "history/history.h"
#include "history/historyworker.h"
#include "identity/names.h"
#include "identity/vendors.h"
#include "scan/scansession.h"
#include "store/remarkmap.h"
#include "wake/wakeonlan.h"

class QComboBox;
class QLabel;
class QMainWindow;
class QProgressBar;
class QPushButton;
class QString;
class QWidget;

namespace lumo {

class DeviceTableModel;
class HistoryWindow;
class DeviceTableView;
class WindowWatch;

// Where the device list is exported to: the file the user chose, or empty for none. Tests answer
// for the file dialog here.
using ExportFileChooser = std::function<QString(QWidget* parent, const QString& suggested)>;

// The file of known devices to import: the one the user chose, or empty for none. Tests answer for
// the file dialog here.
using ImportFileChooser = std::function<QString(QWidget* parent)>;

// Where a magic packet for a device of a prefix leaves by, asked each time a menu opens: interfaces
// come and go. Tests give one of their own.
using WakeRouteFinder = std::function<WakeRouteLookup(const std::string& prefix)>;

struct WindowState {
    WindowState();
    // Waits for a running scan before the window goes: its threads still use this state.
    ~WindowState();
    WindowState(const WindowState&) = delete;
    WindowState& operator=(const WindowState&) = delete;

    std::unique_ptr<QMainWindow> myWindow;
    std::vector<std::string> names;
    std::map<std::string, std::string> nameToSubnet;
    std::string selectedName;
    std::string selectedSubnet;
    std::string selectedIfaceName;
    std::string scannedPrefix;          // the network of the scan the table shows
    ScanRequest scannedRequest;         // the scan the table shows, as asked for
    std::int64_t scannedNetworkId = 0;  // its network, as the history told; 0 when not told
    // The last event the history kept, as the last scan recorded said: a watch started now takes
    // what came before as told. None while no scan was recorded.
    std::optional<std::int64_t> lastEventId;
    RemarkMap remarks;
    std::vector<Device> devices;

    // Handles into myWindow's widget tree; the tree owns the widgets (the table once placed).
    DeviceTableView* table = nullptr;
    DeviceTableModel* tableModel = nullptr;
    QComboBox* ifaceSelect = nullptr;
    QPushButton* scanBtn = nullptr;
    QPointer<QProgressBar> ProgressBarInfinite;
    QPointer<QLabel> progressLabel;

    ScanSeams scanSeams;
    ExportFileChooser chooseExportFile;
    ImportFileChooser chooseImportFile;
    std::unique_ptr<BackgroundVendors> vendors;
    IdentityByDevice knownNames;       // what the sources said, for the window's life
    bool namesShowPending = false;     // names arrived that the table shows at the next batch
    std::unique_ptr<History> history;  // null when not kept; safe to use from any thread
    // The history window's reads and changes, off the UI thread; null while the history is off.
    std::unique_ptr<HistoryWorker> historyWorker;
    ScanHistory scanHistory;  // what the history says of the last scan's devices
    // The user's last "tell me" choice by prefix and MAC (the history's form): the menus show it
    // before the history's next answer does.
    std::map<std::pair<std::string, std::string>, bool> tellMeChosen;
    QPointer<HistoryWindow> historyWindow;  // one at a time
    WakeRouteFinder findWakeRoute;
    // Set by the first status message: the context menu has a list to work on from then on.
    bool scanned = false;
    // From a press of the scan button until its status message arrives; presses meanwhile are ignored.
    bool scanRunning = false;
    std::unique_ptr<ScanSession> scan;  // the last scan's, until the next one begins
    std::uint64_t scanPresses = 0;      // the scans the user started, counted

    // The watch, its line below the table and what it takes from the world; the watch is null
    // while none was started.
    WatchSeams watchSeams;
    std::function<Interfaces()> listInterfaces;  // asked before each watch scan; empty: not asked
    QPointer<QLabel> watchLine;
    std::unique_ptr<WindowWatch> watch;

    void onInterfaceChanged(const std::string& name);
    void refreshTable();
};

}  // namespace lumo

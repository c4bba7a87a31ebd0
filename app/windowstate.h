// The values the window's callbacks share, created once at start-up and kept until the end.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QPointer>

#include "discovery/device.h"
#include "discovery/sweep.h"
#include "store/remarkmap.h"

class QComboBox;
class QLabel;
class QMainWindow;
class QProgressBar;
class QPushButton;

namespace lumo {

class DeviceTableModel;
class DeviceTableView;

// How a scan sweeps a prefix; tests put a sweep of their own here.
using SweepFunction =
    std::function<void(const std::string& subnet, ProgressChannel& progress, const SweepDone& done)>;

struct WindowState {
    WindowState();
    // Waits for a running scan's threads before the window goes: they still use this state.
    ~WindowState();
    WindowState(const WindowState&) = delete;
    WindowState& operator=(const WindowState&) = delete;

    std::unique_ptr<QMainWindow> myWindow;
    std::vector<std::string> names;
    std::map<std::string, std::string> nameToSubnet;
    std::string selectedName;
    std::string selectedSubnet;
    std::string selectedIfaceName;
    RemarkMap remarks;
    std::vector<Device> devices;

    // Handles into myWindow's widget tree; the tree owns the widgets (the table once placed).
    DeviceTableView* table = nullptr;
    DeviceTableModel* tableModel = nullptr;
    QComboBox* ifaceSelect = nullptr;
    QPushButton* scanBtn = nullptr;
    QPointer<QProgressBar> ProgressBarInfinite;
    QPointer<QLabel> progressLabel;

    SweepFunction sweep;
    // From a press of the scan button until its status message arrives; presses meanwhile are ignored.
    bool scanRunning = false;
    std::thread sweepTask;
    std::thread relayTask;

    void onInterfaceChanged(const std::string& name);
    void refreshTable();
    void joinScanThreads();
};

}  // namespace lumo

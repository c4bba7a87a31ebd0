// The values the window's callbacks share, created once at start-up and kept until the end.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QPointer>

#include "discovery/device.h"
#include "store/remarkmap.h"

class QComboBox;
class QLabel;
class QMainWindow;
class QProgressBar;
class QPushButton;

namespace lumo {

struct WindowState {
    WindowState();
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

    // Handles into myWindow's widget tree; the tree owns the widgets.
    QComboBox* ifaceSelect = nullptr;
    QPushButton* scanBtn = nullptr;
    QPointer<QProgressBar> ProgressBarInfinite;
    QPointer<QLabel> progressLabel;

    void onInterfaceChanged(const std::string& name);
    void refreshTable();
};

}  // namespace lumo

// Start-up: the log, the application's identity and the main window.
#pragma once

#include <functional>
#include <memory>

#include "app/windowstate.h"
#include "discovery/interfaces.h"

namespace lumo {

// Qt's save dialog, starting at suggested.
QString chooseExportFileWithDialog(QWidget* parent, const QString& suggested);

// Qt's open dialog, starting in the working directory.
QString chooseImportFileWithDialog(QWidget* parent);

// What start-up takes from the world; tests replace it.
struct StartupSeams {
    std::function<Interfaces()> listInterfaces = getAllInterfaces;
    ScanSeams scan;
    std::string vendorDirectory = kIeeeRegistryDirectory;
    ExportFileChooser chooseExportFile = chooseExportFileWithDialog;
    ImportFileChooser chooseImportFile = chooseImportFileWithDialog;
    std::function<std::unique_ptr<History>()> openHistory = [] { return std::make_unique<History>(); };
    WakeRouteFinder findWakeRoute = lumo::findWakeRoute;
    WatchSeams watch;
};

// Sets the identity on the application classes; call before the application object exists.
void declareIdentity();

// Builds and shows the window once the application object exists. With no usable interface the
// window holds only the error dialog "未找到可用网卡".
std::unique_ptr<WindowState> startMainWindow(const StartupSeams& seams = {});

// The whole program: returns only through the process exit, with status 0 once the window is
// closed or SIGTERM, SIGINT or SIGHUP came. --help, --version and the lack of a display are
// answered before the toolkit starts. Tests may act on the window once it is up.
[[noreturn]] void runLumo(int argc, char** argv, const StartupSeams& seams = {},
                          const std::function<void(WindowState&)>& onStarted = {});

}  // namespace lumo

#include "app/windowstate.h"

#include <QMainWindow>

#include "app/watchcontrol.h"
#include "ui/devicetablemodel.h"
#include "ui/devicetableview.h"

namespace lumo {

WindowState::WindowState() = default;

WindowState::~WindowState() {
    watch.reset();  // its scan's and the user's threads hand what they find to the window: they end first
    scan.reset();
    historyWorker.reset();
    if (table != nullptr && table->parent() == nullptr) {
        delete table;  // built at start-up but never placed: no scan ran
    }
    myWindow.reset();
}

void WindowState::onInterfaceChanged(const std::string& name) {
    selectedName = name;
    const auto found = nameToSubnet.find(name);
    selectedSubnet = found != nameToSubnet.end() ? found->second : std::string();
}

void WindowState::refreshTable() {
    if (tableModel != nullptr) {
        tableModel->refresh();
    }
}

}  // namespace lumo

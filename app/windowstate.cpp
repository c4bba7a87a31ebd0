#include "app/windowstate.h"

#include <QMainWindow>

namespace lumo {

WindowState::WindowState() = default;
WindowState::~WindowState() = default;

void WindowState::onInterfaceChanged(const std::string& name) {
    selectedName = name;
    const auto found = nameToSubnet.find(name);
    selectedSubnet = found != nameToSubnet.end() ? found->second : std::string();
}

void WindowState::refreshTable() {}

}  // namespace lumo

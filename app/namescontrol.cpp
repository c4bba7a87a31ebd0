#include "app/namescontrol.h"

#include <QMainWindow>
#include <QTimer>

#include "ui/devicetablemodel.h"

namespace lumo {
namespace {

// Names arrive in bursts; the table shows them at most this often.
constexpr int kNamesBatchMilliseconds = 100;

}  // namespace

void keepName(WindowState& state, const MacAtIp& device, NameSource source, const std::string& name) {
    state.knownNames[device].of(source) = name;
    if (state.namesShowPending) {
        return;
    }
    state.namesShowPending = true;
    QTimer::singleShot(kNamesBatchMilliseconds, state.myWindow.get(), [&state] {
        state.namesShowPending = false;
        if (state.tableModel != nullptr) {
            state.tableModel->namesChanged();
        }
    });
}

const DeviceNames& namesOf(const WindowState& state, const Device& device) {
    static const DeviceNames none;
    const auto found = state.knownNames.find({device.MAC, device.IP});
    return found != state.knownNames.end() ? found->second : none;
}

}  // namespace lumo

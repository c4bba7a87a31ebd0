/*
 * Stores each identity record under its MAC and IP pair, and coalesces table updates into one per
 * batch.
 */
#include "app/namescontrol.h"

#include <QMainWindow>
#include <QTimer>

#include "ui/devicetablemodel.h"

namespace lumo {
namespace {

// Names arrive in bursts; the table shows them at most this often.
constexpr int kNamesBatchMilliseconds = 100;

}  // namespace

void keepName(WindowState& state, const IdentityRecord& record) {
    keepRecord(state.knownNames[{record.mac, record.ip}], record);
    // Only the first record after a quiet spell arms the timer; later ones wait for that timer,
    // which tells the model once.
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

DeviceNames namesOf(const WindowState& state, const Device& device) {
    const auto found = state.knownNames.find({device.MAC, device.IP});
    return found != state.knownNames.end() ? deviceNames(found->second) : DeviceNames();
}

}  // namespace lumo

// The history window's rows, made from what the history knows of a network's devices.
#pragma once

#include <vector>

#include "history/history.h"
#include "identity/vendors.h"
#include "store/remarkmap.h"
#include "ui/historywindow.h"

namespace lumo {

// One row per device, with its maker and the user's remark for its MAC (in any form arp prints).
// Safe to call off the UI thread: it reads only its arguments.
std::vector<HistoryRow> historyRows(const std::vector<KnownDevice>& known, const RemarkMap& remarks,
                                    const BackgroundVendors& vendors);

}  // namespace lumo

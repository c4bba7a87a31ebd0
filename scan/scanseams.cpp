/*
 * The default seams: the sweep forwards to scanSubnet, and the names lookup returns a NamesPass as
 * its handle, calling onEnd from its end callback and ignoring the summary.
 */
#include "scan/scanseams.h"

namespace lumo {

void sweepTheNetwork(const std::string& subnet, ProgressChannel& progress, const SweepDone& done) {
    scanSubnet(subnet, progress, done);
}

std::shared_ptr<void> lookUpNamesOnTheNetwork(NamesPassRequest request, NameReport report,
                                              std::function<void()> onEnd) {
    return std::make_shared<NamesPass>(std::move(request), std::move(report),
                                       [onEnd = std::move(onEnd)](const NamesPassSummary&) { onEnd(); });
}

}  // namespace lumo

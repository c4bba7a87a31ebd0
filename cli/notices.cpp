/*
 * Composes the notices about probing and the history from what the core reports. Every outside
 * string, such as a path, a reason or the working directory, passes through terminalText before it
 * enters a message.
 */
#include "cli/notices.h"

#include <unistd.h>
#include <climits>
#include <optional>
#include <vector>

#include "cli/messages.h"
#include "discovery/probehelper.h"
#include "text/terminal.h"

namespace lumo {
namespace {

// Where the history is looked for, as a terminal may show it.
std::string workingDirectory() {
    // If getcwd fails, for example because the path is longer than PATH_MAX or the directory is
    // gone, the message names "." instead.
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? terminalText(buffer) : std::string(".");
}

}  // namespace

std::string unprobedMessage() {
    // A helper that was found turns the notice into the setcap command to run. Otherwise the
    // notice lists the places searched, joined with "or", or says the helper was found nowhere
    // when there are no places.
    if (const std::optional<std::string> helper = findProbeHelper()) {
        return say(Message::UnprobedSetcap, {terminalText(setcapCommand(*helper))});
    }
    std::vector<std::string> places = probeHelperPlaces();
    for (std::string& place : places) {
        place = terminalText(place);
    }
    return places.empty()
               ? say(Message::UnprobedNowhere, {kProbeHelperName})
               : say(Message::UnprobedNoHelper, {kProbeHelperName, listOf(places, Message::ListOr)});
}

std::string historyOffMessage(const std::string& reason) {
    return say(Message::HistoryOff, {workingDirectory(), terminalText(reason)});
}

std::string historyReadOnlyMessage(bool watch) {
    return say(watch ? Message::HistoryReadOnlyWatch : Message::HistoryReadOnlyScan, {workingDirectory()});
}

}  // namespace lumo

/*
 * Gives each watch event kind the lower-case word used for it in text; a value outside the named
 * kinds falls through to an empty string.
 */
#include "history/watchevent.h"

namespace lumo {

const char* watchEventName(WatchEventKind kind) {
    switch (kind) {
        case WatchEventKind::New: return "new";
        case WatchEventKind::Gone: return "gone";
        case WatchEventKind::Back: return "back";
        case WatchEventKind::Moved: return "moved";
        case WatchEventKind::Gateway: return "gateway";
        case WatchEventKind::Paused: return "paused";
        case WatchEventKind::Resumed: return "resumed";
        case WatchEventKind::Missed: return "missed";
    }
    return "";
}

}  // namespace lumo

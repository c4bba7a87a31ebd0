/*
 * Ranks each watch event kind from 0 to 5; gone and back rank 2 when tellMe is set and 4
 * otherwise.
 */
#include "scan/eventrank.h"

namespace lumo {

int eventRank(const WatchEvent& event) {
    switch (event.kind) {
        case WatchEventKind::Gateway: return 0;
        case WatchEventKind::Paused:
        case WatchEventKind::Resumed:
        case WatchEventKind::Missed: return 1;
        case WatchEventKind::Gone:
        case WatchEventKind::Back: return event.tellMe ? 2 : 4;
        case WatchEventKind::Moved: return 3;
        case WatchEventKind::New: return 5;
    }
    return 5;
}

}  // namespace lumo

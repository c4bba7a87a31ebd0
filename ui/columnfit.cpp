#include "ui/columnfit.h"

#include <algorithm>

namespace lumo {
namespace {

// The widths with every one above level lowered to it, none below its narrowest.
int totalAtLevel(const std::vector<ColumnNeed>& needs, int level) {
    int total = 0;
    for (const ColumnNeed& need : needs) {
        total += std::max(std::min(need.narrowest, need.natural), std::min(need.natural, level));
    }
    return total;
}

}  // namespace

std::vector<int> fitColumns(const std::vector<ColumnNeed>& needs, int room) {
    int widest = 0;
    for (const ColumnNeed& need : needs) {
        widest = std::max(widest, need.natural);
    }
    // The highest level whose total fits; none (0) leaves the narrowest.
    int fits = 0;
    for (int low = 0, high = widest; low <= high;) {
        const int level = low + (high - low) / 2;
        if (totalAtLevel(needs, level) <= room) {
            fits = level;
            low = level + 1;
        } else {
            high = level - 1;
        }
    }
    std::vector<int> widths;
    widths.reserve(needs.size());
    for (const ColumnNeed& need : needs) {
        widths.push_back(std::max(std::min(need.narrowest, need.natural), std::min(need.natural, fits)));
    }
    return widths;
}

}  // namespace lumo

// Widths for a table's columns that share the room of its view.
#pragma once

#include <vector>

namespace lumo {

// What a column asks for: its natural width (the wider of its content and its header), and the
// narrowest it may be cut to (the same, for a column whose text must show whole).
struct ColumnNeed {
    int natural = 0;
    int narrowest = 0;
};

// The widths within room: the widest columns are lowered first, each to no less than its
// narrowest. When even the narrowest do not fit, the narrowest.
std::vector<int> fitColumns(const std::vector<ColumnNeed>& needs, int room);

}  // namespace lumo

// The records a names pass makes of names it heard, for tests that give names as today's outputs
// show them.
#pragma once

#include <chrono>
#include <vector>

#include "identity/names.h"

namespace lumo::testing {

// A record of kind name of each name of each device, first and last heard at `at`.
inline std::vector<IdentityRecord> nameRecords(const NamesByDevice& devices,
                                               std::chrono::system_clock::time_point at) {
    std::vector<IdentityRecord> records;
    for (const auto& [device, names] : devices) {
        for (const IdentitySource source : kIdentitySources) {
            if (!names.of(source).empty()) {
                records.push_back(
                    {device.first, device.second, source, IdentityKind::Name, names.of(source), at, at});
            }
        }
    }
    return records;
}

}  // namespace lumo::testing

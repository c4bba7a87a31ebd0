// Loading and saving the remark map, "device_remarks.json" in the working directory.
#pragma once

#include <string>

#include "store/remarkmap.h"

namespace lumo {

inline constexpr const char* kRemarkFileName = "device_remarks.json";

// An empty map when the file is missing, unreadable or does not decode.
RemarkMap loadRemarks(const std::string& path = kRemarkFileName);

// Replaces the file atomically; a failed save leaves the old file whole and is not reported.
void saveRemarks(const RemarkMap& remarks, const std::string& path = kRemarkFileName);

}  // namespace lumo

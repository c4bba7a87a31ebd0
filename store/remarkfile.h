// Loading and saving the remark map, "device_remarks.json" in the working directory.
#pragma once

#include <functional>
#include <string>

#include "store/remarkmap.h"

namespace lumo {

inline constexpr const char* kRemarkFileName = "device_remarks.json";

// An empty map when the file is missing, is no regular file of sane size, cannot be read, does
// not decode, or is reached through another user's symlink. Never blocks, whatever stands at path.
RemarkMap loadRemarks(const std::string& path = kRemarkFileName);

// Writes remarks as the whole file: through the user's own symlinks to their target (never through
// another user's), atomically, under a lock shared with other lumo processes. A file that is not
// regular, could not be read, or was made read-only is never replaced; one that does not decode is
// first kept beside it under a new name.
// Returns why the file was not saved ("read-only", "not a regular file", a system error's text),
// empty when it was; a failed save also logs one line saying why.
std::string saveRemarks(const RemarkMap& remarks, const std::string& path = kRemarkFileName);

// Changes to the remarks: given what the remark file holds now over the window's map, it edits
// that map in place.
using RemarkChange = std::function<void(RemarkMap& remarks)>;

// Remarks edited by change: applied to what the file holds now (another lumo may have saved since
// this one loaded it), then saved as saveRemarks does, with its answer. remarks, the window's map,
// takes in what the file held and the change, also when the save fails.
std::string updateRemarks(RemarkMap& remarks, const RemarkChange& change,
                          const std::string& path = kRemarkFileName);

// One edited remark: applied to what the file holds now (another lumo may have saved since this one
// loaded it), then saved as saveRemarks does, with its answer. remarks, the window's map, takes in
// what the file held and the change, also when the save fails.
std::string saveRemark(RemarkMap& remarks, const std::string& mac, const std::string& remark,
                       const std::string& path = kRemarkFileName);

}  // namespace lumo

// The JSON form of the remark file: {"devices": [{"ip", "mac", "remark", "Online"}, …]}.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/remarkmap.h"

namespace lumo {

// Two-space indented, no final line feed; <, >, & and U+2028/U+2029 escaped, invalid UTF-8 bytes as \ufffd.
std::string encodeRemarks(const RemarkMap& remarks);

// nullopt for anything that does not decode: empty text, bad syntax, trailing text, a wrong type.
// Member names match without regard to case; null counts as missing.
std::optional<RemarkMap> decodeRemarks(std::string_view json);

}  // namespace lumo

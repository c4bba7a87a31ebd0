#pragma once

#include <map>
#include <string>

namespace lumo {

// MAC text → the user's remark, compared as exact texts.
using RemarkMap = std::map<std::string, std::string>;

}  // namespace lumo

// The remark decoder's lenient pre-reader. It keeps the reading decodeRemarks promises, that of a
// JSON reader which refuses bad syntax and nothing else, where nlohmann's parser also refuses some
// valid documents: a lone surrogate escape, a number past a double's range. A remark file refused
// would load as no remarks, and the next save would overwrite the remarks it holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// What the parser is given: valid JSON that it would refuse reads as it means. A lone surrogate
// escape stands for U+FFFD, as an invalid byte does; a number too large for a double becomes 0,
// which is still a number wherever a type is checked. A NUL byte, which the parser would take for
// the end of the text, fails the decoding.
std::optional<std::string> acceptableJson(std::string_view json);

}  // namespace lumo

#pragma once

#include <cstdio>

namespace lumo {

// Opens "lumo.log" in the working directory and routes the toolkit's messages into it. When the file
// cannot be opened, says so on standard output and leaves the records to standard error.
void setUpLogging(std::FILE* userOutput = stdout);

}  // namespace lumo

#pragma once

#include <cstdio>

namespace lumo {

// Opens "lumo.log" in the working directory and routes the toolkit's messages into it; a fatal one,
// after which the toolkit aborts, also goes to standard error with the last few before it. When the
// file cannot be opened, says so on standard output and leaves the records to standard error.
void setUpLogging(std::FILE* userOutput = stdout);

}  // namespace lumo

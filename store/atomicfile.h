#pragma once

#include <string>
#include <string_view>

namespace lumo {

// Writes content to a new file beside path, flushes it and renames it over path, so a reader sees
// either the old file or the new one whole. An existing file keeps its permission bits; a new one
// gets 0644 less the umask. Returns false, with path untouched, when any step fails.
bool writeFileAtomically(const std::string& path, std::string_view content);

}  // namespace lumo

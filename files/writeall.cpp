/*
 * Loops write until content is empty, retrying on EINTR.
 */
#include "files/writeall.h"

#include <unistd.h>
#include <cerrno>

namespace lumo {

bool writeAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A zero-byte write of nonempty content fails rather than loop forever.
        if (n <= 0) {
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace lumo

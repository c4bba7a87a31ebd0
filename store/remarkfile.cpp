#include "store/remarkfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <optional>

#include "store/atomicfile.h"
#include "store/remarkjson.h"

namespace lumo {
namespace {

std::optional<std::string> readWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string content;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

}  // namespace

RemarkMap loadRemarks(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return {};
    }
    const std::optional<std::string> content = readWholeFile(path);
    if (!content) {
        return {};
    }
    return decodeRemarks(*content).value_or(RemarkMap{});
}

void saveRemarks(const RemarkMap& remarks, const std::string& path) {
    // A failed save is deliberately silent: the map in memory keeps the change.
    (void)writeFileAtomically(path, encodeRemarks(remarks));
}

}  // namespace lumo

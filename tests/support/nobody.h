// What tests need to act as an ordinary user: uid and gid 65534 with no groups and no capability,
// and a copy of the probe helper carrying the capability that its package would give it.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/tempdir.h"

namespace lumo::testing {

inline constexpr uid_t kNobody = 65534;

// Another ordinary user, for tests where two of them share a directory.
inline constexpr uid_t kOtherUser = 65533;

// In a child process: becomes uid (and gid) with no groups and drops root for good. False when
// that failed.
inline bool becomeUser(uid_t uid) {
    return ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0 && ::getuid() == uid;
}

inline bool becomeNobody() {
    return becomeUser(kNobody);
}

#ifdef LUMO_PROBE_HELPER
// A copy of the built helper in dir, with cap_net_raw+ep as the package's postinst sets it; dir is
// opened to everybody so that an ordinary user can reach it. Empty when the capability cannot be
// set here.
inline std::string privilegedHelperCopy(const TempDir& dir) {
    const std::string copy = dir.file("lumo-probe");
    std::error_code failed;
    std::filesystem::copy_file(LUMO_PROBE_HELPER, copy, failed);
    if (failed || ::chmod(dir.path().c_str(), 0755) != 0 || ::chmod(copy.c_str(), 0755) != 0) {
        return {};
    }
    const std::string command =
        "PATH=/usr/sbin:/sbin:/usr/bin:/bin setcap cap_net_raw+ep '" + copy + "' 2>/dev/null";
    return std::system(command.c_str()) == 0 ? copy : std::string();
}
#endif

}  // namespace lumo::testing

/*
 * Drops every capability by applying an empty set, then forbids gaining privileges through exec;
 * tieLifetimeTo arms a parent-death SIGKILL and confirms that the parent read earlier is still the
 * parent.
 */
#include "probehelper/privileges.h"

#include <sys/capability.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace lumo {

std::string dropPrivileges() {
    cap_t none = ::cap_init();
    if (none == nullptr) {
        return std::string("cap_init: ") + std::strerror(errno);
    }
    const bool cleared = ::cap_clear(none) == 0 && ::cap_set_proc(none) == 0;
    // Saved before cap_free, which may overwrite errno.
    const int clearErrno = errno;
    ::cap_free(none);
    if (!cleared) {
        return std::string("cap_set_proc: ") + std::strerror(clearErrno);
    }
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        return std::string("PR_SET_NO_NEW_PRIVS: ") + std::strerror(errno);
    }
    return {};
}

bool tieLifetimeTo(pid_t parent) {
    return ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == parent;
}

}  // namespace lumo

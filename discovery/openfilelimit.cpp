/*
 * Raises the process's soft open-file limit, using the hard limit and the system's per-process
 * maximum (kern.maxfilesperproc on Apple, /proc/sys/fs/nr_open elsewhere).
 */
#include "discovery/openfilelimit.h"

#include <sys/resource.h>
#include <algorithm>
#include <fstream>
#ifdef __APPLE__
#include <sys/sysctl.h>
#endif

namespace lumo {
namespace {

rlim_t systemPerProcessMaximum() {
#ifdef __APPLE__
    int maximum = 0;
    size_t size = sizeof maximum;
    if (::sysctlbyname("kern.maxfilesperproc", &maximum, &size, nullptr, 0) == 0 && maximum > 0) {
        return static_cast<rlim_t>(maximum);
    }
#else
    std::ifstream nrOpen("/proc/sys/fs/nr_open");
    unsigned long long maximum = 0;
    if (nrOpen >> maximum && maximum > 0) {
        return static_cast<rlim_t>(maximum);
    }
#endif
    // An unreadable maximum returns RLIM_INFINITY, so the std::min below imposes no cap.
    return RLIM_INFINITY;
}

}  // namespace

void raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return;
    }
    // With a hard limit of 1048576, wanted is 1048575. If both the hard limit and the system
    // maximum are infinite, wanted stays infinite and nothing is set.
    rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? RLIM_INFINITY : limit.rlim_max - 1;
    wanted = std::min(wanted, systemPerProcessMaximum());
    if (wanted != RLIM_INFINITY && wanted > limit.rlim_cur) {
        limit.rlim_cur = wanted;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace lumo

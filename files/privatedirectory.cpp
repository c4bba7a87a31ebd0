/*
 * Judges an open directory by fstat: a reason when it is no directory, is owned by someone other
 * than the effective user or root, or is group- or world-writable; empty otherwise.
 */
#include "files/privatedirectory.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace lumo {

std::string privateDirectoryError(int directory) {
    struct stat status {};
    if (::fstat(directory, &status) != 0) {
        return std::string("directory: ") + std::strerror(errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        return "not in a directory";
    }
    if (status.st_uid != ::geteuid() && status.st_uid != 0) {
        return "the directory belongs to another user";
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "the directory is writable by other users";
    }
    return {};
}

}  // namespace lumo

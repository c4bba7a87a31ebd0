// Following symbolic links the way the kernel does in a sticky directory: only the user's own.
#pragma once

#include <string>

#include "files/uniquefd.h"

namespace lumo {

// Where a path leads: the directory that holds the file, open, and the file's name in it. Work
// relative to the directory (openat, renameat, unlinkat), so that a path swapped meanwhile
// redirects nothing.
struct OwnPath {
    UniqueFd directory;
    std::string name;   // the last component; no symlink of ours stood there when it was looked at
    std::string path;   // the same place as a path, for messages only
    std::string error;  // why path may not be followed; then directory is closed
};

// Follows path's chain of symlinks at its last component, at most 40 of them, each opened without
// following and checked before it is read: a link owned by anybody but the effective user ends the
// walk with an error. The file at the end need not exist. Links among the directories on the way
// are the kernel's to follow, as for any open.
OwnPath resolveOwnLinks(const std::string& path);

// The same, and the directories on the way are reached through no link but the user's own or
// root's (the system's layout, /var/run to /run) either: for a file that other programs read, in
// a directory that another user may have pointed elsewhere.
OwnPath resolveOwnLinksAllTheWay(const std::string& path);

}  // namespace lumo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"

#include <functional>
#include <sys/types.h>
#include <system_error>

namespace nuvato {

// The user's home trash: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash when XDG_DATA_HOME is
// unset, empty or relative. Read from the environment at every call.
Path homeTrashFolder();

// True when the item is a Trash folder of this user or lies inside one, judged by device and inode
// on the real chain of folders above it (see TrashMatcher).
bool isInsideTrash(const Path& path);

// A Trash folder ready for use: its files/ and info/ folders exist.
struct TrashFolder {
    Path root;
    // The volume's top directory, which Path= is relative to; empty for the home trash, whose
    // Path= values are absolute.
    Path topDirectory;
};

// The steps of finding a Trash that tests replace or count.
struct TrashLocating {
    // The top directory of the volume (mount point) holding resolvedParent, device `device`.
    // Absent: the mount point of the item's own mount.
    std::function<Path(const Path& resolvedParent, dev_t device)> volumeTop;
    // Tests set it to use a volume trash for items on the home trash's own mount.
    bool alwaysVolumeTrash = false;
    // mkdir() of a Trash folder: 0, or -1 with errno set. Absent: ::mkdir.
    std::function<int(const Path& folder, mode_t mode)> makeFolder;
    // realpath() of the folder holding an item: false with errno set when it cannot be resolved.
    // Absent: ::realpath.
    std::function<bool(const Path& folder, Path& resolved)> resolveFolder;
};

// The home trash, created where missing (its parents included), for items on `device`.
std::error_code locateHomeTrash(const Path& home, dev_t device, const TrashLocating& locating,
                                TrashFolder& trash);
// A volume's Trash below `top` for items on `device`: $top/.Trash/$uid when $top/.Trash is a real
// folder with the sticky bit, otherwise $top/.Trash-$uid (created 0700, ours, not a link).
// Anything else is refused.
std::error_code locateVolumeTrash(const Path& top, dev_t device, const TrashLocating& locating,
                                  TrashFolder& trash);

// The real volume top by devices alone: the highest ancestor of resolvedParent still on `device`.
// Only for systems that do not name an item's mount; a bind mount's top is missed.
Path mountTopOf(const Path& resolvedParent, dev_t device);

// realpath through the seam.
bool resolveFolderPath(const Path& folder, const TrashLocating& locating, Path& resolved);

} // namespace nuvato

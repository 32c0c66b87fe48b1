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

struct TrashLocating {
    // The top directory of the volume (mount point) holding resolvedParent, device `device`.
    std::function<Path(const Path& resolvedParent, dev_t device)> volumeTop;
    // Tests set it to use a volume trash for items on the home trash's own filesystem.
    bool alwaysVolumeTrash = false;
};

// The Trash for an item on `device` whose parent folder resolves to resolvedParent: the home
// trash on its own filesystem, otherwise the volume's $topdir/.Trash/$uid when $topdir/.Trash is
// a real folder with the sticky bit, otherwise $topdir/.Trash-$uid (created 0700, ours, not a
// link). Anything else is refused.
std::error_code locateTrash(const Path& resolvedParent, dev_t device, const TrashLocating& locating,
                            TrashFolder& trash);

// The real volume top: the highest ancestor of resolvedParent still on `device`.
Path mountTopOf(const Path& resolvedParent, dev_t device);

} // namespace nuvato

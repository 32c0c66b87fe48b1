// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/mount_table.h"
#include "core/platform/trash_location.h"

#include <system_error>

namespace nuvato {

// Where one item goes when it is moved to the Trash.
struct TrashPlace {
    TrashFolder trash;
    // The Path= value of its info file: absolute for the home trash, relative to the volume's top
    // for a volume's Trash.
    Path recordedPath;
    // The Trash is on another mount than the item, so the move is a copy (a bind mount whose own
    // Trash cannot be made).
    bool copies = false;
};

// What trashing needs to know of folders and mounts, found once and kept for the process: per
// folder holding items, its identity and whether it lies in a Trash (and its resolved path where a
// volume's Trash needs it); per mount, its Trash with files/ and info/ made. Each item then costs
// one stat of its folder to see that the folder is still the one known. A Trash is looked at
// again after a while, and at once when the caller says it vanished (forget). The home trash
// follows the environment at every call.
class TrashPlaces {
public:
    static TrashPlaces& shared();

    // The Trash for the item at `item` (absolute, lexically normal) on `mount`. An item that is a
    // Trash folder or lies in one gives operation_not_permitted.
    std::error_code placeFor(const Path& item, const ItemMount& mount,
                             const TrashLocating& locating, TrashPlace& place);
    // The Trash was found missing or broken: the next item finds it afresh.
    void forget(const TrashFolder& trash);

    TrashPlaces();
    ~TrashPlaces();
    TrashPlaces(const TrashPlaces&) = delete;
    TrashPlaces& operator=(const TrashPlaces&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace nuvato

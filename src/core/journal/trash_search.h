// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Finding in the Trash what came from a place, by the Path= of its .trashinfo: for a step whose
// outcome was never recorded (the process was killed while it acted).

#include "core/platform/file_system.h"

#include <map>
#include <string>
#include <vector>

namespace nuvato {

class TrashSearch {
public:
    // Items in the Trashes an item at `original` can have gone to (the home trash, its volume's),
    // with an info file naming `original`. An entry whose files/NAME is missing is an info file
    // left by a trashing that never completed.
    std::vector<TrashedItem> trashedFrom(const Path& original);
    // Info files in those Trashes that name no place at all (a trashing killed between creating
    // its info file and writing it) under a name a trashing of `original` would have used.
    std::vector<TrashedItem> unwrittenInfosFor(const Path& original);

private:
    // Each Trash folder is read once: original path -> its entries.
    const std::multimap<std::string, TrashedItem>& indexOf(const Path& trashFolder,
                                                           const Path& topDirectory);

    std::vector<Path> trashFoldersFor(const Path& original);

    std::map<std::string, std::multimap<std::string, TrashedItem>> indexes_;
    // Per Trash folder: the names (without .trashinfo) of info files that name no place.
    std::map<std::string, std::map<std::string, TrashedItem>> unwritten_;
};

} // namespace nuvato

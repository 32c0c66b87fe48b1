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

private:
    // Each Trash folder is read once: original path -> its entries.
    const std::multimap<std::string, TrashedItem>& indexOf(const Path& trashFolder,
                                                           const Path& topDirectory);

    std::map<std::string, std::multimap<std::string, TrashedItem>> indexes_;
};

} // namespace nuvato

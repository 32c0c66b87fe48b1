// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Group: the loose files and application bundles directly in each root move into type folders
// under "Nuvato Organized", and one level deeper into a family folder wherever two or more entries
// of that root share type and name family.

#include "core/folder_roles.h"
#include "core/platform/file_system.h"
#include "core/progress_sink.h"
#include "core/records.h"
#include "core/timestamp.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nuvato {

// One entry about to be moved.
struct GroupCandidate {
    std::string name;
    Path sourceURL;
    std::string type;
    std::string family;
    std::int64_t size = 0;
    Timestamp modified{}; // whole seconds
    bool isDir = false;
};

struct GroupResult {
    // The first 100 entries moved, over all roots, in move order, at their new locations.
    std::vector<ScannedFile> preview;
    std::int64_t totalFiles = 0;
    std::int64_t totalBytes = 0;
    std::int64_t foldersExamined = 0;
    std::int64_t movedCount = 0;
    // Family keys with two or more members, summed over the roots.
    std::int64_t groupsCreated = 0;
    std::int64_t warningCount = 0;
    // The item and reason of every warning that names one.
    std::vector<ItemFailure> failures;
};

// Works sequentially on the calling thread; `workers` is accepted like every engine's worker count
// and has no effect. Never fails: every problem adds one warning and the run goes on.
// A reference folder, and a folder inside one, is not grouped; an item that is a reference or
// holds one stays where it is, and excluded items are neither moved nor counted.
GroupResult executeIntelligentGrouping(const OperationRoots& roots, std::int64_t workers,
                                       FileSystem& fs = localFileSystem(),
                                       ProgressSink* sink = nullptr);
GroupResult executeIntelligentGrouping(const std::vector<Path>& roots, std::int64_t workers,
                                       FileSystem& fs = localFileSystem(),
                                       ProgressSink* sink = nullptr);

} // namespace nuvato

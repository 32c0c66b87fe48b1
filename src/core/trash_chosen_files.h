// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Files the user picked from a list (Large Files, Idle Files, a category) go to the Trash. Each is
// checked just before: still the file that was listed, and not in a reference folder.

#include "core/folder_roles.h"
#include "core/library_walk.h"
#include "core/platform/file_system.h"
#include "core/progress_sink.h"
#include "core/records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nuvato {

struct TrashChosenFilesResult {
    std::vector<Path> trashed;
    std::int64_t trashedBytes = 0;
    std::int64_t warningCount = 0;
    std::vector<ItemFailure> failures;
};

// `reason` is the note each step carries ("large file", "idle file").
TrashChosenFilesResult executeTrashChosenFiles(const OperationRoots& roots,
                                               const std::vector<LibraryItem>& files,
                                               const std::string& reason, FileSystem& fs,
                                               ProgressSink* sink = nullptr);

} // namespace nuvato

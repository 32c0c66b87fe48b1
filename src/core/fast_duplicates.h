// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Delete Duplicates: byte-identical files below the roots, the newest copy of each kept and the
// others moved to the Trash.

#include "core/folder_roles.h"
#include "core/platform/file_system.h"
#include "core/progress_sink.h"
#include "core/records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nuvato {

struct FastDuplicateResult {
    std::int64_t filesExamined = 0;
    std::int64_t foldersExamined = 0;
    std::int64_t bytesScanned = 0;
    std::int64_t duplicatesFound = 0;
    std::int64_t duplicatesTrashed = 0;
    std::int64_t newestRetained = 0;
    std::int64_t reclaimedBytes = 0;
    std::int64_t warningCount = 0;
    // Candidates whose sample or digest could not be read, and folders that could not be listed
    // (each also a warning).
    std::int64_t unreadableItems = 0;
    // One for every warning about an item.
    std::vector<ItemFailure> failures{};

    friend bool operator==(const FastDuplicateResult&, const FastDuplicateResult&) = default;
};

// The keep order of equal items: the later modification first, then the path that sorts first in
// the localized standard order. Delete Duplicates and the folder stage of Merge share it; Delete
// Duplicates puts a file with more names before all others, as trashing one of its names frees
// nothing.
bool keepsBefore(Timestamp aModified, std::string_view a, Timestamp bModified, std::string_view b);

// Full digests run on a pool of at most `workers` named "Nuvato.FastDuplicate.Hash". A copy in a
// reference folder is always kept (the newest of several first), the others go whatever their
// times; a set of copies all in reference folders is left alone, its members counted as kept.
FastDuplicateResult executeFastDeleteDuplicates(const OperationRoots& roots, std::int64_t workers,
                                                FileSystem& fs = localFileSystem(),
                                                ProgressSink* sink = nullptr);
// Every folder normal, nothing excluded.
FastDuplicateResult executeFastDeleteDuplicates(const std::vector<Path>& roots,
                                                std::int64_t workers,
                                                FileSystem& fs = localFileSystem(),
                                                ProgressSink* sink = nullptr);

// The same engine run as a stage of another one (Merge): it raises the sink's counters but leaves
// the sink's stage to the caller.
FastDuplicateResult executeFastDeleteDuplicatesAsStage(const OperationRoots& roots,
                                                       std::int64_t workers, FileSystem& fs,
                                                       ProgressSink* sink);

} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Merge: superseded application builds, then duplicate folders, then duplicate files go to the
// Trash; one member of every set of equals stays where it is.

#include "core/folder_roles.h"
#include "core/platform/file_system.h"
#include "core/progress_sink.h"
#include "core/records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nuvato {

struct ComprehensiveMergeResult {
    std::int64_t filesExamined = 0;
    std::int64_t foldersExamined = 0;
    std::int64_t bytesScanned = 0;
    std::int64_t duplicateFilesFound = 0;
    std::int64_t duplicateFilesTrashed = 0;
    std::int64_t duplicateFoldersFound = 0;
    std::int64_t duplicateFoldersTrashed = 0;
    std::int64_t appBuildsRemoved = 0;
    std::int64_t spaceReclaimed = 0;
    std::int64_t warningCount = 0;
    // Files and folders that could not be read or listed, so were not compared (each also a
    // warning).
    std::int64_t unreadableItems = 0;
    // One for every warning about an item.
    std::vector<ItemFailure> failures{};

    friend bool operator==(const ComprehensiveMergeResult&,
                           const ComprehensiveMergeResult&) = default;
};

// One examined folder that holds more than folders, everything below it read and compared.
struct FolderMeta {
    Path url;
    std::string fingerprint;
    Timestamp modified = distantPast();
    // The bytes moving it to the Trash frees (files with a name elsewhere left out).
    std::int64_t size = 0;
    std::optional<FileId> id;
    bool inReference = false; // in a reference folder: kept before any other, never removed
};

// `workers` sizes the hashing pool of the duplicate-file stage, its only use. A folder equal to
// one in a reference folder goes; folders in reference folders, or holding one, stay.
ComprehensiveMergeResult executeMergeComprehensive(const OperationRoots& roots,
                                                   std::int64_t workers,
                                                   FileSystem& fs = localFileSystem(),
                                                   ProgressSink* sink = nullptr);
// Every folder normal, nothing excluded.
ComprehensiveMergeResult executeMergeComprehensive(const std::vector<Path>& roots,
                                                   std::int64_t workers,
                                                   FileSystem& fs = localFileSystem(),
                                                   ProgressSink* sink = nullptr);

} // namespace nuvato

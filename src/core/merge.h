#pragma once

// Merge: superseded application builds, then duplicate folders, then duplicate files go to the
// Trash; one member of every set of equals stays where it is.

#include "core/platform/file_system.h"
#include "core/progress_sink.h"

#include <cstdint>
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

    friend bool operator==(const ComprehensiveMergeResult&,
                           const ComprehensiveMergeResult&) = default;
};

// One examined folder that holds at least one file, all of whose digests were computed.
struct FolderMeta {
    Path url;
    std::string fingerprint;
    Timestamp modified = distantPast();
    std::int64_t size = 0;
};

// `workers` sizes the hashing pool of the duplicate-file stage, its only use.
ComprehensiveMergeResult executeMergeComprehensive(const std::vector<Path>& roots,
                                                   std::int64_t workers,
                                                   FileSystem& fs = localFileSystem(),
                                                   ProgressSink* sink = nullptr);

} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A read-only look at everything below the chosen folders: every file at every depth with its
// size, time and category, for the pages that show where the space goes. It changes nothing, so
// it may run beside an operation.

#include "core/folder_roles.h"
#include "core/platform/file_system.h"
#include "core/progress_sink.h"
#include "core/records.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace nuvato {

// One file met below the chosen folders.
struct LibraryItem {
    Path path;
    std::int64_t size = 0;
    Timestamp modified{};
    NuvatoCategory category = NuvatoCategory::other;
    // In a reference folder: shown, never changed.
    bool inReference = false;
    // As met, so a removal can check that the file is still this one.
    std::optional<FileId> id;
};

struct LibraryWalkResult {
    std::vector<LibraryItem> items;
    std::int64_t totalBytes = 0;
    std::int64_t foldersExamined = 0;
    std::int64_t warningCount = 0;
    std::vector<ItemFailure> failures;
    // The walk was stopped before its end; the items are those met until then.
    bool stopped = false;
};

// The large and idle rules Scan & Organize counts by: large from `largeThreshold` bytes, idle when
// the whole-second modification time lies more than `idleThreshold` seconds before `now`.
bool isLargeFile(std::int64_t size, std::int64_t largeThreshold);
bool isIdleFile(Timestamp modified, Timestamp now, double idleThreshold);

// Every regular file below the folders (hidden items left out, excluded ones not walked, each file
// once however many names or roots reach it). `stop` is checked between items.
LibraryWalkResult executeLibraryWalk(const OperationRoots& roots,
                                     FileSystem& fs = localFileSystem(),
                                     ProgressSink* sink = nullptr,
                                     const std::atomic<bool>* stop = nullptr);

} // namespace nuvato

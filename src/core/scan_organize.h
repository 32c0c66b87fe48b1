// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Scan & Organize: the loose files and application bundles directly in each root move into one
// category folder each under "Nuvato Organized", counted on the way for the dashboard.

#include "core/engine_intake.h"
#include "core/folder_roles.h"
#include "core/platform/file_system.h"
#include "core/progress_sink.h"
#include "core/records.h"
#include "core/timestamp.h"

#include <cstdint>
#include <vector>

namespace nuvato {

struct LightningScanResult {
    // Up to 250 moved items at their new locations (at most 20 from any one chunk).
    std::vector<ScannedFile> preview;
    ScanStats stats;
    // Entries examined (equal to stats.totalFiles).
    std::int64_t totalFiles = 0;
    // Roots worked in, each real folder once.
    std::int64_t foldersExamined = 0;
    std::int64_t movedCount = 0;
    // Refused roots, unreadable roots, unreadable entries and failed moves.
    std::int64_t warningCount = 0;
    // The item and reason of every warning that names one.
    std::vector<ItemFailure> failures;
};

// Roots are handled one after another; the names of one root are cut into chunks that run on a
// pool of at most `workers` threads. An entry is idle when its age (in whole seconds of
// modification time) exceeds idleThreshold seconds, large when its size is at least largeThreshold.
// Never fails: every problem adds one warning and the run goes on.
LightningScanResult executeLightningScanAndOrganize(const std::vector<Path>& roots,
                                                    std::int64_t workers, double idleThreshold,
                                                    std::int64_t largeThreshold,
                                                    FileSystem& fs = localFileSystem(),
                                                    ProgressSink* sink = nullptr);

// A reference folder, and a folder inside one, is not organized; an item that is a reference or
// holds one stays where it is, and excluded items are neither moved nor counted.
LightningScanResult executeLightningScanAndOrganize(const OperationRoots& roots,
                                                    std::int64_t workers, double idleThreshold,
                                                    std::int64_t largeThreshold,
                                                    FileSystem& fs = localFileSystem(),
                                                    ProgressSink* sink = nullptr);

// The same run with the idle ages measured against a given reference time instead of the clock.
LightningScanResult executeLightningScanAndOrganizeAt(const OperationRoots& roots,
                                                      std::int64_t workers, double idleThreshold,
                                                      std::int64_t largeThreshold,
                                                      Timestamp referenceTime, FileSystem& fs,
                                                      ProgressSink* sink = nullptr);
LightningScanResult executeLightningScanAndOrganizeAt(const std::vector<Path>& roots,
                                                      std::int64_t workers, double idleThreshold,
                                                      std::int64_t largeThreshold,
                                                      Timestamp referenceTime, FileSystem& fs,
                                                      ProgressSink* sink = nullptr);

// Names per task for a root of `entries` kept names: about four chunks per worker, 64 to 512.
std::size_t lightningScanChunkSize(std::size_t entries, std::int64_t workers);

} // namespace nuvato

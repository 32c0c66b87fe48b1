// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/operation_frame.h"
#include "core/scan_organize.h"

#include <string>

namespace nuvato {

// Runs the scan-and-organize engine inside the shared operation frame and turns its result into
// what the window shows. Control passes through three callbacks given to runOperation: the start
// text, which needs the worker count; the engine call, which gets the frame's progress sink and
// file system; and the completion step, which updates this scanner's stats, files and duplicate
// groups and returns the closing entry with its metrics.
QFuture<void> FileScanner::scanAndOrganize(const std::vector<Path>& folders) {
    OperationTexts texts{
        .emptySelectionTitle = "Scan & Organize",
        .emptySelectionDetail = "Please select a folder to organize.",
        .phase = "Scanning loose files and apps...",
        .startTitle = "Scan & Organize started",
        .startDetail = [](std::int64_t workers) -> std::string {
            return "Lightning discovery and categorization with " + std::to_string(workers) +
                   " workers.";
        },
    };
    return runOperation(
        *this, folders, texts, WorkerRule::metadataConcurrency,
        [roots = operationRootsFor(folders)](const std::vector<Path>&, std::int64_t workers,
                                             ProgressSink* sink, FileSystem& fs) {
            // The roots were built from the folders when this lambda was created, so the run uses
            // those and ignores the path list passed in.
            return executeLightningScanAndOrganize(roots, workers, idleThreshold, largeThreshold,
                                                   fs, sink);
        },
        [this](LightningScanResult result) {
            // Read before the preview is moved out of the result below, while the result is still
            // whole.
            std::vector<ItemFailure> failures = failuresOf(result);
            setStats(result.stats);
            setFiles(std::move(result.preview));
            // This run yields no duplicate groups, so an empty list replaces those of an earlier
            // operation.
            setDuplicateGroups({});
            // Copied out because the detail text is built later from the metrics, when the local
            // result is gone.
            const std::int64_t examined = result.totalFiles;
            const std::int64_t moved = result.movedCount;
            return OperationCompletion{
                .metrics = {.operationName = "Scan & Organize",
                            .filesExamined = result.totalFiles,
                            .foldersExamined = result.foldersExamined,
                            .filesMoved = result.movedCount,
                            .warningCount = result.warningCount},
                .bytesLookedAt = result.stats.totalBytes,
                .title = "Scan & Organize complete",
                .detail = [examined, moved](const OperationMetrics& m) -> std::string {
                    return std::to_string(examined) + " items examined, " + std::to_string(moved) +
                           " organized in " + m.formattedElapsed() + " (" +
                           m.formattedFilesPerSec() + ").";
                },
                .failures = std::move(failures),
            };
        });
}

} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/operation_frame.h"
#include "core/merge.h"

namespace nuvato {

// Carries out a merge of the chosen folders by giving runOperation its texts, an engine and a
// publish step. The engine closure runs on the background thread and returns the merge result; the
// publish closure then turns that result into counts and a detail text on the interface thread.
// The roots are worked out before the run starts and captured by value, so the engine closure
// needs nothing from the scanner.
QFuture<void> FileScanner::mergeFiles(const std::vector<Path>& folders) {
    OperationTexts texts{
        .emptySelectionTitle = "Merge",
        .emptySelectionDetail = "Please select a folder to merge.",
        .phase = "Merging duplicate files, folders, and application builds...",
        .startTitle = "Merge started",
        .startDetail = [](std::int64_t) -> std::string {
            return "Merging exact duplicate files, duplicate folders, and application builds.";
        },
    };
    return runOperation(
        *this, folders, texts, WorkerRule::hashingConcurrency,
        [roots = operationRootsFor(folders)](const std::vector<Path>&, std::int64_t workers,
                                             ProgressSink* sink, FileSystem& fs) {
            // Uses the captured roots, which carry the folders' roles, and leaves the plain path
            // list unused.
            return executeMergeComprehensive(roots, workers, fs, sink);
        },
        [](ComprehensiveMergeResult result) {
            // Taken out first, because the detail closure below copies result and would otherwise
            // copy the failure list too.
            std::vector<ItemFailure> failures = failuresOf(result);
            // Files and folders are summed: 3 files and 1 folder trashed give duplicatesTrashed 4.
            // App builds are counted apart.
            return OperationCompletion{
                .metrics = {.operationName = "Merge",
                            .filesExamined = result.filesExamined,
                            .foldersExamined = result.foldersExamined,
                            .filesMoved = 0,
                            .duplicatesDiscovered =
                                result.duplicateFilesFound + result.duplicateFoldersFound,
                            .duplicatesTrashed =
                                result.duplicateFilesTrashed + result.duplicateFoldersTrashed,
                            .foldersGrouped = result.duplicateFoldersTrashed,
                            .appBuildsRemoved = result.appBuildsRemoved,
                            .spaceReclaimed = result.spaceReclaimed,
                            .warningCount = result.warningCount},
                .bytesLookedAt = result.bytesScanned,
                .title = "Merge complete",
                .detail = [result](const OperationMetrics& m) -> std::string {
                    return std::to_string(result.duplicateFilesTrashed) + " files, " +
                           std::to_string(result.duplicateFoldersTrashed) + " folders, " +
                           std::to_string(result.appBuildsRemoved) +
                           " old app builds merged to Trash. " + m.formattedReclaimed() +
                           " reclaimed in " + m.formattedElapsed() + ".";
                },
                .failures = std::move(failures),
            };
        });
}

} // namespace nuvato

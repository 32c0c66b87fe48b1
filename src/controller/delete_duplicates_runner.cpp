// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/operation_frame.h"
#include "core/fast_duplicates.h"

namespace nuvato {

// Starts the exact-duplicate operation by handing texts, a worker rule, a work function and a
// completion function to runOperation. The work function runs the fast pipeline over roots that
// carry each folder's role and the exclusions; the completion function turns the pipeline's result
// into stats, metrics and a closing message. The roots are computed when the work function is
// created, so a role changed in the window later does not reach a run already started.
QFuture<void> FileScanner::deleteDuplicates(const std::vector<Path>& folders) {
    OperationTexts texts{
        .emptySelectionTitle = "Delete Duplicates",
        .emptySelectionDetail = "Please select a folder to scan for duplicates.",
        .phase = "Fast duplicate pipeline (size → sample → SHA-256)...",
        .startTitle = "Delete Duplicates started",
        .startDetail = [](std::int64_t) -> std::string {
            return "Exact content duplicate discovery; older copies will be moved to Trash.";
        },
    };
    return runOperation(
        *this, folders, texts, WorkerRule::hashingConcurrency,
        [roots = operationRootsFor(folders)](const std::vector<Path>&, std::int64_t workers,
                                             ProgressSink* sink, FileSystem& fs) {
            return executeFastDeleteDuplicates(roots, workers, fs, sink);
        },
        [this](FastDuplicateResult result) {
            std::vector<ItemFailure> failures = failuresOf(result);
            // Starts from a copy of the current stats, so counters this operation does not measure
            // keep their values. Each setStats emits statsChanged.
            ScanStats counters = stats();
            counters.duplicateFiles = result.duplicatesFound;
            setStats(counters);
            counters.duplicateBytes = result.reclaimedBytes;
            setStats(counters);
            return OperationCompletion{
                .metrics = {.operationName = "Delete Duplicates",
                            .filesExamined = result.filesExamined,
                            .foldersExamined = result.foldersExamined,
                            .filesMoved = 0,
                            .duplicatesDiscovered = result.duplicatesFound,
                            .duplicatesTrashed = result.duplicatesTrashed,
                            .foldersGrouped = 0,
                            .appBuildsRemoved = 0,
                            .spaceReclaimed = result.reclaimedBytes,
                            .warningCount = result.warningCount},
                .bytesLookedAt = result.bytesScanned,
                .title = "Delete Duplicates complete",
                .detail = [result](const OperationMetrics& m) -> std::string {
                    // The counts come from the captured result, while the reclaimed and elapsed
                    // texts come from the metrics passed in. For 5 found, 5 trashed and 2 kept it
                    // begins "5 duplicates found, 5 moved to Trash, 2 kept."
                    return std::to_string(result.duplicatesFound) + " duplicates found, " +
                           std::to_string(result.duplicatesTrashed) + " moved to Trash, " +
                           std::to_string(result.newestRetained) + " kept. " +
                           m.formattedReclaimed() + " reclaimed in " + m.formattedElapsed() + ".";
                },
                .failures = std::move(failures),
            };
        });
}

} // namespace nuvato

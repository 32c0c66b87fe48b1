// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/operation_frame.h"
#include "core/latest_bills.h"

#include <string>

namespace nuvato {

// Runs the latest-bills engine as one operation of the shared runner: runOperation gets the texts,
// a closure that does the work and a closure that turns the engine's result into metrics and
// closing text. The roots are worked out while the first closure is built, so the work uses the
// folder roles as they stood at the call and ignores the path list it is handed.
QFuture<void> FileScanner::organizeLatestBills(const std::vector<Path>& folders) {
    OperationTexts texts{
        .emptySelectionTitle = "Latest Bills",
        .emptySelectionDetail = "Please select a folder to process bills.",
        .phase = "Detecting bill/invoice families and periods...",
        .startTitle = "Latest Bills started",
        .startDetail = [](std::int64_t) -> std::string {
            return "Preserving all distinct billing periods and moving obsolete revisions to "
                   "Trash.";
        },
    };
    return runOperation(
        *this, folders, texts, WorkerRule::metadataConcurrency,
        [roots = operationRootsFor(folders)](const std::vector<Path>&, std::int64_t workers,
                                             ProgressSink* sink, FileSystem& fs) {
            // The worker count is passed on like every runner's; the engine works sequentially.
            return executeLatestBillsEngine(roots, workers, fs, sink);
        },
        // Nothing is published but the record: stats, files and duplicate groups stay as they were.
        [](LatestBillsResult result) {
            std::vector<ItemFailure> failures = failuresOf(result);
            // Copied out as plain numbers because the detail closure below outlives `result`,
            // which ends with this lambda.
            const std::int64_t periods = result.periodsPreserved;
            const std::int64_t trashed = result.obsoleteRevisionsTrashed;
            // Bills borrow the general counters: with 3 periods and 5 obsolete revisions,
            // foldersGrouped is 3 and both duplicate counters are 5, while filesMoved stays 0.
            return OperationCompletion{
                .metrics = {.operationName = "Latest Bills",
                            .filesExamined = result.billsExamined,
                            .foldersExamined = 0,
                            .filesMoved = 0,
                            .duplicatesDiscovered = result.obsoleteRevisionsTrashed,
                            .duplicatesTrashed = result.obsoleteRevisionsTrashed,
                            .foldersGrouped = result.periodsPreserved,
                            .appBuildsRemoved = 0,
                            .spaceReclaimed = result.reclaimedBytes,
                            .warningCount = result.warningCount},
                .bytesLookedAt = result.totalBytes,
                .title = "Latest Bills complete",
                .detail = [periods, trashed](const OperationMetrics& m) -> std::string {
                    // Built on demand from the metrics passed in, since the elapsed time is not
                    // among the values set above.
                    return std::to_string(periods) + " distinct billing periods preserved. " +
                           std::to_string(trashed) + " obsolete revisions moved to Trash (" +
                           m.formattedReclaimed() + " reclaimed) in " + m.formattedElapsed() + ".";
                },
                .failures = std::move(failures),
            };
        });
}

} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/operation_frame.h"
#include "core/grouping.h"

#include <string>

namespace nuvato {

// Runs the grouping engine through the common operation frame, supplying only what is particular
// to grouping: the texts, the engine call and the step that turns the engine's result into
// published files, metrics and a completion entry. The frame calls these parts in turn, and the
// returned future completes when it has ended.
QFuture<void> FileScanner::groupFiles(const std::vector<Path>& folders) {
    OperationTexts texts{
        .emptySelectionTitle = "Group",
        .emptySelectionDetail = "Please select a folder to group.",
        .phase = "Analyzing file types and name families...",
        .startTitle = "Group started",
        .startDetail = [](std::int64_t) -> std::string {
            return "Intelligently grouping by type and normalized name families.";
        },
    };
    // The roots, with their roles and exclusions, are worked out here and captured by value, so
    // the engine works on a snapshot and doesn't read the controller's folder lists while it runs.
    // The folder list the frame passes in is therefore ignored.
    return runOperation(
        *this, folders, texts, WorkerRule::metadataConcurrency,
        [roots = operationRootsFor(folders)](const std::vector<Path>&, std::int64_t workers,
                                             ProgressSink* sink, FileSystem& fs) {
            // The worker count is passed on like every runner's; the engine works sequentially.
            return executeIntelligentGrouping(roots, workers, fs, sink);
        },
        [this](GroupResult result) {
            // Collected while the result is still whole; the next line moves its preview out.
            std::vector<ItemFailure> failures = failuresOf(result);
            setFiles(std::move(result.preview));
            // The detail text is built later, from the finished metrics, when result may be gone,
            // so its lambda keeps its own copies of both counts. With 12 and 3 it reads "12 items
            // grouped across 3 family folders in", then the elapsed time.
            const std::int64_t moved = result.movedCount;
            const std::int64_t groups = result.groupsCreated;
            return OperationCompletion{
                .metrics = {.operationName = "Group",
                            .filesExamined = result.totalFiles,
                            .foldersExamined = result.foldersExamined,
                            .filesMoved = result.movedCount,
                            .foldersGrouped = result.groupsCreated,
                            .warningCount = result.warningCount},
                .bytesLookedAt = result.totalBytes,
                .title = "Group complete",
                .detail = [moved, groups](const OperationMetrics& m) -> std::string {
                    return std::to_string(moved) + " items grouped across " +
                           std::to_string(groups) + " family folders in " + m.formattedElapsed() +
                           ".";
                },
                .failures = std::move(failures),
            };
        });
}

} // namespace nuvato

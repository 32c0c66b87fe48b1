#include "controller/operation_frame.h"

namespace nuvato {
namespace {

// Placeholder until the engine is wired: runs the frame with an engine that finds nothing.
struct PlaceholderResult {};

} // namespace

QFuture<void> FileScanner::mergeFiles(const std::vector<Path>& urls) {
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
        *this, urls, texts, WorkerRule::hashingConcurrency,
        [](const std::vector<Path>&, std::int64_t, ProgressSink*) { return PlaceholderResult{}; },
        [](PlaceholderResult) {
            return OperationCompletion{
                .metrics = {.operationName = "Merge"},
                .bytesLookedAt = 0,
                .title = "Merge complete",
                .detail = [](const OperationMetrics& m) -> std::string {
                    return "0 files, 0 folders, 0 old app builds merged to Trash. " +
                           m.formattedReclaimed() + " reclaimed in " + m.formattedElapsed() + ".";
                },
            };
        });
}

} // namespace nuvato

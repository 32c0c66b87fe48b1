#include "controller/operation_frame.h"

namespace nuvato {
namespace {

// Placeholder until the engine is wired: runs the frame with an engine that finds nothing.
struct PlaceholderResult {};

} // namespace

QFuture<void> FileScanner::organizeLatestBills(const std::vector<Path>& urls) {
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
        *this, urls, texts, WorkerRule::metadataConcurrency,
        [](const std::vector<Path>&, std::int64_t, ProgressSink*) { return PlaceholderResult{}; },
        [](PlaceholderResult) {
            return OperationCompletion{
                .metrics = {.operationName = "Latest Bills"},
                .bytesLookedAt = 0,
                .title = "Latest Bills complete",
                .detail = [](const OperationMetrics& m) -> std::string {
                    return "0 distinct billing periods preserved. 0 obsolete revisions moved to "
                           "Trash (" +
                           m.formattedReclaimed() + " reclaimed) in " + m.formattedElapsed() + ".";
                },
            };
        });
}

} // namespace nuvato

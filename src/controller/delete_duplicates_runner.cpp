#include "controller/operation_frame.h"

namespace nuvato {
namespace {

// Placeholder until the engine is wired: runs the frame with an engine that finds nothing.
struct PlaceholderResult {};

} // namespace

QFuture<void> FileScanner::deleteDuplicates(const std::vector<Path>& urls) {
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
        *this, urls, texts, WorkerRule::hashingConcurrency,
        [](const std::vector<Path>&, std::int64_t, ProgressSink*) { return PlaceholderResult{}; },
        [](PlaceholderResult) {
            return OperationCompletion{
                .metrics = {.operationName = "Delete Duplicates"},
                .bytesLookedAt = 0,
                .title = "Delete Duplicates complete",
                .detail = [](const OperationMetrics& m) -> std::string {
                    return "0 duplicates found, 0 moved to Trash, 0 kept. " +
                           m.formattedReclaimed() + " reclaimed in " + m.formattedElapsed() + ".";
                },
            };
        });
}

} // namespace nuvato

#include "controller/operation_frame.h"

namespace nuvato {
namespace {

// Placeholder until the engine is wired: runs the frame with an engine that finds nothing.
struct PlaceholderResult {};

} // namespace

QFuture<void> FileScanner::groupFiles(const std::vector<Path>& urls) {
    OperationTexts texts{
        .emptySelectionTitle = "Group",
        .emptySelectionDetail = "Please select a folder to group.",
        .phase = "Analyzing file types and name families...",
        .startTitle = "Group started",
        .startDetail = [](std::int64_t) -> std::string {
            return "Intelligently grouping by type and normalized name families.";
        },
    };
    return runOperation(
        *this, urls, texts, WorkerRule::metadataConcurrency,
        [](const std::vector<Path>&, std::int64_t, ProgressSink*) { return PlaceholderResult{}; },
        [](PlaceholderResult) {
            return OperationCompletion{
                .metrics = {.operationName = "Group"},
                .bytesLookedAt = 0,
                .title = "Group complete",
                .detail = [](const OperationMetrics& m) -> std::string {
                    return "0 items grouped across 0 family folders in " + m.formattedElapsed() +
                           ".";
                },
            };
        });
}

} // namespace nuvato

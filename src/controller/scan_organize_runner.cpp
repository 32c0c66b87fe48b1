#include "controller/operation_frame.h"

#include <string>

namespace nuvato {
namespace {

// Placeholder until the engine is wired: runs the frame with an engine that finds nothing.
struct PlaceholderResult {};

} // namespace

QFuture<void> FileScanner::scanAndOrganize(const std::vector<Path>& urls) {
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
        *this, urls, texts, WorkerRule::metadataConcurrency,
        [](const std::vector<Path>&, std::int64_t, ProgressSink*) { return PlaceholderResult{}; },
        [](PlaceholderResult) {
            return OperationCompletion{
                .metrics = {.operationName = "Scan & Organize"},
                .bytesLookedAt = 0,
                .title = "Scan & Organize complete",
                .detail = [](const OperationMetrics& m) -> std::string {
                    return "0 items examined, 0 organized in " + m.formattedElapsed() + " (" +
                           m.formattedFilesPerSec() + ").";
                },
            };
        });
}

} // namespace nuvato

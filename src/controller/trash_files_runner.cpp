// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/trash_files_runner.h"

#include "controller/operation_frame.h"
#include "core/byte_count_text.h"

namespace nuvato {

// Wraps the Trash engine for a hand-picked list of files in the shared operation frame. The files
// and the reason move into the work callback, which passes them to the engine with the frame's
// file system and progress sink. The completion callback first hands the result to the caller,
// then builds the metrics and the closing text from it.
QFuture<void> moveChosenFilesToTrash(FileScanner& scanner, const OperationRoots& roots,
                                     std::vector<LibraryItem> files, std::string reason,
                                     std::function<void(const TrashChosenFilesResult&)> published) {
    // Taken before the list is moved into the work callback below, since both the start text and
    // the metrics need it.
    const auto count = static_cast<std::int64_t>(files.size());
    OperationTexts texts{
        .emptySelectionTitle = "Move to Trash",
        .emptySelectionDetail = "Please select a folder first.",
        .phase = "Moving the chosen files to the Trash...",
        .startTitle = "Move to Trash started",
        .startDetail = [count](std::int64_t) -> std::string {
            return std::to_string(count) + (count == 1 ? " file" : " files") +
                   " chosen for the Trash.";
        },
        .operation = "move-to-trash",
    };
    return runOperation(
        scanner, roots.paths(), texts, WorkerRule::metadataConcurrency,
        [roots, files = std::move(files), reason = std::move(reason)](
            const std::vector<Path>&, std::int64_t, ProgressSink* sink, FileSystem& fs) {
            return executeTrashChosenFiles(roots, files, reason, fs, sink);
        },
        [count, published = std::move(published)](TrashChosenFilesResult result) {
            // The caller may pass no callback. It runs before the failures are moved out below, so
            // it sees the whole result.
            if (published) {
                published(result);
            }
            // Counts what really went to the Trash, which can be less than what was chosen: with 3
            // chosen and 1 moved, the metrics say 3 examined and the text says "1 file moved".
            const auto trashed = static_cast<std::int64_t>(result.trashed.size());
            const std::int64_t bytes = result.trashedBytes;
            return OperationCompletion{
                .metrics = {.operationName = "Move to Trash",
                            .filesExamined = count,
                            .spaceReclaimed = bytes,
                            .warningCount = result.warningCount},
                .title = "Move to Trash complete",
                .detail = [trashed, bytes](const OperationMetrics&) -> std::string {
                    return std::to_string(trashed) + (trashed == 1 ? " file" : " files") +
                           " moved to the Trash (" + byteCountText(bytes) + ").";
                },
                .failures = std::move(result.failures),
            };
        });
}

} // namespace nuvato

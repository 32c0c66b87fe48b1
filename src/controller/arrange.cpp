// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/file_scanner.h"
#include "core/localized_order.h"

#include <algorithm>

namespace nuvato {

// Sorts a copy of the displayed list, hands it to files_, and then publishes metrics, a report and
// an activity entry as for any other operation.
void FileScanner::arrangeDisplayedFiles() {
    std::vector<ScannedFile> arranged = files();
    const auto start = std::chrono::steady_clock::now();
    std::stable_sort(arranged.begin(), arranged.end(),
                     [](const ScannedFile& a, const ScannedFile& b) {
                         // Where just one of the two is a directory, it goes first; names decide
                         // only between items of the same kind. The sort is stable, so items whose
                         // names compare equal keep their previous order.
                         if (a.isDirectory != b.isDirectory) {
                             return a.isDirectory;
                         }
                         return localizedStandardLess(a.name(), b.name());
                     });
    const auto end = std::chrono::steady_clock::now();
    files_->reorder(std::move(arranged));
    emit filesChanged();

    const auto total = static_cast<std::int64_t>(files().size());
    const auto folders = static_cast<std::int64_t>(std::count_if(
        files().begin(), files().end(), [](const ScannedFile& file) { return file.isDirectory; }));
    // Only the sort is timed (not the copy, nor the list redrawn after it), so the floor is finer
    // than the operation frame's.
    const double elapsed = std::max(std::chrono::duration<double>(end - start).count(), 0.0001);
    // filesExamined includes the folders: 40 files and 10 folders give 50 and 10. The floor on
    // elapsed also keeps the rate finite: 50 items sorted in less than 0.0001 s count as 500,000
    // per second.
    setLatestMetrics(OperationMetrics({
        .operationName = "Arrange",
        .elapsedSeconds = elapsed,
        .filesExamined = total,
        .foldersExamined = folders,
        .filesPerSecond = static_cast<double>(total) / elapsed,
    }));
    const std::string title = "Arrange complete";
    const std::string detail =
        "Displayed file and folder list arranged alphabetically (A → Z) with directories first.";
    setLatestReport(OperationReport{.title = title, .summary = detail, .failures = {}});
    addActivity(title, detail, ActivityItem::Level::success);
}

} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/operation_frame.h"

#include "controller/operations.h"
#include "controller/path_urls.h"
#include "controller/presentation.h"
#include "core/safe_placement.h"
#include "core/scheduler.h"

#include <algorithm>

namespace nuvato {
namespace {

// Brackets a run with the scanner's state changes. begin() checks the folders, switches the
// scanner to running and fills an OperationRun; end() takes the finishing time and switches back
// to idle; then either refuse() or complete() writes the activity entry. The OperationRun links
// the steps, since its start time and header title are read again at the end. The helpers above
// the steps word the refusals and details and look up the worker count and journal name.
constexpr double elapsedFloorSeconds = 0.001;
// 1024 * 1024 * 1024, so gbPerSecond counts binary gigabytes.
constexpr double bytesPerGigabyte = 1073741824.0;

std::int64_t workerCount(WorkerRule rule) {
    const LightningScheduler& scheduler = LightningScheduler::shared();
    return rule == WorkerRule::metadataConcurrency ? scheduler.metadataConcurrency()
                                                   : scheduler.hashingConcurrency();
}

// Why a chosen folder cannot be worked on at all, or nothing when it can. Only a missing item or
// one that is no folder is refused here; a folder that cannot be read is the engine's warning.
std::optional<std::string> unusableFolder(FileSystem& fs, const Path& folder) {
    const std::string shown = displayPath(folder).toStdString();
    ItemStatus status;
    if (fs.status(folder, status)) {
        return "There is no folder " + shown + ".";
    }
    if (status.type == ItemType::directory) {
        return std::nullopt;
    }
    if (status.type == ItemType::symlink) {
        // A link to a folder is chosen as the folder it points at.
        std::vector<std::string> names;
        // Listing tells what the link leads to, as the status describes only the link itself.
        const std::error_code listed = fs.listNames(folder, names);
        if (listed == std::errc::no_such_file_or_directory) {
            return "There is no folder " + shown + " (a link to nothing).";
        }
        // Success and errors such as a denied permission both pass here, leaving the folder to the
        // engine. Only a link to something that is no folder goes on to the refusal below.
        if (listed != std::errc::not_a_directory) {
            return std::nullopt;
        }
    }
    return shown + " is not a folder.";
}

// The completion entry's detail: the summary, then the first failures with their reasons.
std::string completionDetail(const std::string& summary, const std::vector<ItemFailure>& failures) {
    std::string detail = summary;
    for (const std::string& line : failureLines(failures)) {
        detail += "\n" + line;
    }
    return detail;
}

// The catalogue's command-line name of the operation with this title, for its journal.
std::string commandNameOf(const std::string& title) {
    // The match is on the exact title: "Scan & Organize" gives "scan-organize". A title that is
    // not in the catalogue is returned unchanged and becomes the journal's name for the operation,
    // so a runner's title and its catalogue entry must be changed together.
    for (const Operation& operation : operations()) {
        if (operation.title == title) {
            return std::string(operation.commandName);
        }
    }
    return title;
}

bool isCanceled(const ItemFailure& failure) {
    return failure.reason == std::errc::operation_canceled;
}

} // namespace

std::optional<OperationRun> FrameSteps::begin(FileScanner& scanner,
                                              const std::vector<Path>& folders,
                                              const OperationTexts& texts, WorkerRule rule) {
    // This refusal adds no activity entry, unlike the ones below. All refusals come before the
    // running state is touched, so none of them needs end() to undo anything.
    if (scanner.isScanning()) {
        return std::nullopt;
    }
    std::vector<Path> given;
    given.reserve(folders.size());
    for (const Path& folder : folders) {
        given.push_back(standardizedPath(folder));
    }
    if (given.empty()) {
        scanner.addActivity(texts.emptySelectionTitle, texts.emptySelectionDetail,
                            ActivityItem::Level::warning);
        return std::nullopt;
    }
    OperationRoots chosen = scanner.operationRootsFor(given);
    std::vector<Path> roots = chosen.paths();
    // A reference folder that is missing is refused like any chosen folder: a mistyped one would
    // otherwise be passed over without a word.
    for (const Path& root : roots) {
        // The first unusable folder refuses the whole run, even when the others are fine.
        if (const auto problem = unusableFolder(scanner.fileSystem(), root)) {
            scanner.addActivity(texts.emptySelectionTitle, *problem, ActivityItem::Level::warning);
            return std::nullopt;
        }
    }

    OperationRun run;
    run.sink = scanner.beginLiveProgress();

    scanner.setSelectedFolders(roots);
    scanner.setIsScanning(true);
    scanner.setProgress(0.05);
    scanner.setCurrentPhase(QString::fromStdString(texts.phase));

    run.header.operation =
        texts.operation.empty() ? commandNameOf(texts.emptySelectionTitle) : texts.operation;
    // Kept for later: refuse() uses it as the entry's title, and a stopped run is named from it,
    // as in "Merge stopped".
    run.header.title = texts.emptySelectionTitle;
    run.header.roots = roots;
    run.header.references = chosen.references();
    run.header.excluded = chosen.excluded;
    run.session = scanner.sessionSettings();
    run.stop = scanner.beginStoppableRun();
    run.fileSystem = &scanner.fileSystem();
    // Moved only now, after the scanner and the header have been given the same list. The same
    // holds for chosen, whose references and exclusions are read above.
    run.roots = std::move(roots);
    run.operationRoots = std::move(chosen);
    run.workers = workerCount(rule);
    // startDetail may be left unset; calling an empty std::function would throw, hence the test.
    scanner.addActivity(texts.startTitle, texts.startDetail ? texts.startDetail(run.workers) : "",
                        ActivityItem::Level::info);
    // Read last, so that checking the folders and writing the start entry do not count as elapsed
    // time.
    run.start = std::chrono::steady_clock::now();
    return run;
}

std::chrono::steady_clock::time_point FrameSteps::end(FileScanner& scanner) {
    // Read before anything else, so that closing the live progress is not timed as part of the
    // run.
    const auto endTime = std::chrono::steady_clock::now();
    scanner.endLiveProgress();

    scanner.setProgress(1.0);
    scanner.setIsScanning(false);
    scanner.setCurrentPhase(QString());
    return endTime;
}

void FrameSteps::refuse(FileScanner& scanner, const OperationRun& run, const std::string& refusal) {
    // Passes an empty id and title, because a run that did not start has nothing to undo.
    scanner.setUndoableOperation({}, {});
    scanner.addActivity(run.header.title, refusal, ActivityItem::Level::warning);
}

void FrameSteps::complete(FileScanner& scanner, const OperationRun& run,
                          std::chrono::steady_clock::time_point endTime,
                          OperationCompletion completion, const SessionOutcome& session) {
    if (session.stopped) {
        // The writes the stop refused are not failures of the items.
        const auto refused = std::erase_if(completion.failures, isCanceled);
        // The engine's warning count need not match its failure list, so the result is held at
        // zero or above: 5 warnings with 2 refused writes leave 3, while 1 warning with 2 leaves
        // 0.
        completion.metrics.warningCount = std::max<std::int64_t>(
            0, completion.metrics.warningCount - static_cast<std::int64_t>(refused));
        completion.title = run.header.title + " stopped";
    }
    // The floor keeps the divisions below finite: 100 files in a run too short to measure give 100
    // / 0.001 = 100000 files per second.
    const double elapsed =
        std::max(std::chrono::duration<double>(endTime - run.start).count(), elapsedFloorSeconds);
    OperationMetrics metrics(std::move(completion.metrics));
    metrics.elapsedSeconds = elapsed;
    metrics.filesPerSecond = static_cast<double>(metrics.filesExamined) / elapsed;
    // For example, 2147483648 bytes in 4 seconds are 2 / 4 = 0.5.
    metrics.gbPerSecond =
        static_cast<double>(completion.bytesLookedAt) / bytesPerGigabyte / elapsed;

    // Called only once the times and rates are set, since the text may print them.
    std::string summary = completion.detail ? completion.detail(metrics) : std::string();
    if (session.stopped) {
        summary = "Stopped on request; what was done until then: " + summary;
    }
    // Must be built before the report below takes the summary and the failures by move.
    const std::string detail = completionDetail(summary, completion.failures);
    scanner.setLatestReport(OperationReport{.title = completion.title,
                                            .summary = std::move(summary),
                                            .failures = std::move(completion.failures)});
    scanner.setLatestMetrics(metrics);
    scanner.setUndoableOperation(session.operationId, run.header.title);
    // A stopped run is marked as a warning even when no warnings remain.
    scanner.addActivity(completion.title, detail,
                        metrics.warningCount != 0 || session.stopped
                            ? ActivityItem::Level::warning
                            : ActivityItem::Level::success);
}

} // namespace nuvato

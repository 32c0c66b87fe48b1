// SPDX-License-Identifier: GPL-3.0-or-later
// Previews: each operation's engine over a planning file system, in the operation frame, so the
// window and the command line see what a run would do, step by step, before anything changes.
// Applying a reviewed plan runs in the same frame.

#include "controller/operation_frame.h"
#include "controller/operations.h"
#include "controller/path_urls.h"
#include "controller/presentation.h"
#include "core/fast_duplicates.h"
#include "core/grouping.h"
#include "core/latest_bills.h"
#include "core/merge.h"
#include "core/plan/plan_apply.h"
#include "core/plan/planning_file_system.h"
#include "core/scan_organize.h"

#include <memory>
#include <set>

namespace nuvato {
namespace {

// The plan is shared, not copied, as the result passes from the engine's thread to the interface
// thread: it may hold hundreds of thousands of steps.
template <typename Result>
struct Previewed {
    Result result;
    // Emptied when the completion moves the plan into the model, so it must not be read after
    // that.
    std::shared_ptr<Plan> plan;
    // Counted beside the engine, because the completion gets a number and not the moves
    // themselves.
    std::int64_t destinationFolders = 0;
};

std::string count(std::int64_t value) {
    return countText(value).toStdString();
}

std::string bytes(std::int64_t value) {
    return byteText(value).toStdString();
}

// The folders a plan's moves go into, counted as the steps pass.
class DestinationFolders {
public:
    void add(const Step& step) {
        // Unticked moves and the making of folders don't count. Two moves into one folder and one
        // into another give 2, since the set holds each parent once.
        if (step.action == StepAction::move && step.checked) {
            folders_.insert(step.destination.parent_path());
        }
    }
    [[nodiscard]] std::int64_t count() const { return static_cast<std::int64_t>(folders_.size()); }

private:
    std::set<Path> folders_;
};

const Operation& operationNamed(std::string_view commandName) {
    // Needs a name that findOperation() knows, as the pointer is used untested. The previews here
    // pass fixed names; applyPlan() and startPreview(), whose names come from a plan or a caller,
    // test the pointer themselves.
    return *findOperation(commandName);
}

// Runs `engine` (Result(roots with their roles, workers, FileSystem&, sink)) over a planning file
// system in the frame, publishes the plan (or streams it, see FileScanner::streamPreviewsTo), and
// describes it with `describe` (the completion detail, from the result and the number of folders
// the plan's moves go into).
template <typename Engine, typename Describe>
QFuture<void> runPreview(FileScanner& scanner, const std::vector<Path>& folders,
                         std::string_view commandName, WorkerRule rule,
                         std::string_view emptyDetail, Engine engine, Describe describe) {
    const std::string title(operationNamed(commandName).title);
    OperationTexts texts{
        .emptySelectionTitle = title,
        .emptySelectionDetail = std::string(emptyDetail),
        .phase = "Previewing " + title + "\u2026",
        .startTitle = title + " preview started",
        .startDetail = [](std::int64_t) -> std::string {
            return "Nothing is moved or trashed: the preview lists what the operation would do.";
        },
    };
    using Result = std::decay_t<std::invoke_result_t<Engine&, const OperationRoots&, std::int64_t,
                                                     FileSystem&, ProgressSink*>>;
    // The work comes in two halves. The first runs the engine and gathers the plan; the second
    // takes the finished result, words it and hands the plan to the model. The model is left to
    // the second half because views are bound to it on the interface thread.
    return runOperation(
        scanner, folders, texts, rule,
        [&disk = scanner.fileSystem(), engine, command = std::string(commandName),
         roots = scanner.operationRootsFor(folders), stream = scanner.previewStream()](
            const std::vector<Path>&, std::int64_t workers, ProgressSink* sink) mutable {
            PlanningFileSystem planning(disk);
            DestinationFolders destinations;
            // Starts without steps, so a stream can be given the header first and the steps as
            // they are found.
            auto header = std::make_shared<Plan>(makePlan(command, roots, {}));
            if (stream != nullptr) {
                stream->begin(*header);
                // Set before the engine starts, or its first steps would miss the stream. The
                // folder is counted before the step is passed on. The callback refers to a local,
                // so it must not be called after this lambda returns.
                planning.handStepsTo([stream, &destinations](Step&& step) {
                    destinations.add(step);
                    stream->add(step);
                });
            }
            Result result = engine(roots, workers, planning, sink);
            // Taken once the engine has returned, when its plan is complete.
            header->steps = planning.takeSteps();
            for (const Step& step : header->steps) {
                // A step that had already been counted on its way to the stream would not be
                // counted twice, because the folders form a set.
                destinations.add(step);
            }
            return Previewed<Result>{std::move(result), std::move(header), destinations.count()};
        },
        [&scanner, title, describe](Previewed<Result> previewed) {
            OperationCompletion completion =
                describe(previewed.result, previewed.destinationFolders);
            // Fills in the two names that completionWith() leaves blank, so all previews are
            // titled alike.
            completion.metrics.operationName = title + " preview";
            completion.title = title + " preview ready";
            completion.failures = failuresOf(previewed.result);
            // Comes after the result has been described and its failures collected. Moving the
            // plan spares a copy of its steps, and the model's tables are rebuilt at once.
            scanner.planModel()->replace(std::move(*previewed.plan));
            return completion;
        });
}

// What a preview counted: what it examined and found; nothing moved or trashed yet.
struct PreviewCounts {
    // Zero by default, so a preview names just the counts its engine reports; the one for bills
    // gives no folders and no duplicates.
    std::int64_t files = 0;
    std::int64_t folders = 0;
    std::int64_t duplicates = 0;
    std::int64_t warnings = 0;
};

OperationCompletion completionWith(PreviewCounts counts, std::int64_t bytesLookedAt,
                                   std::string detail) {
    // The fields for work done, such as files moved and space reclaimed, stay zero because a
    // preview changes nothing. What would happen is told in the detail text alone.
    return OperationCompletion{
        .metrics = {.operationName = {},
                    .elapsedSeconds = 0,
                    .filesExamined = counts.files,
                    .foldersExamined = counts.folders,
                    .filesPerSecond = 0,
                    .gbPerSecond = 0,
                    .filesMoved = 0,
                    .duplicatesDiscovered = counts.duplicates,
                    .duplicatesTrashed = 0,
                    .foldersGrouped = 0,
                    .appBuildsRemoved = 0,
                    .spaceReclaimed = 0,
                    .warningCount = counts.warnings},
        .bytesLookedAt = bytesLookedAt,
        .title = {},
        .detail = [detail = std::move(detail)](const OperationMetrics&) { return detail; },
    };
}

} // namespace

QFuture<void> FileScanner::previewScanAndOrganize(const std::vector<Path>& folders) {
    return runPreview(
        *this, folders, "scan-organize", WorkerRule::metadataConcurrency,
        "Please select a folder to organize.",
        [](const OperationRoots& roots, std::int64_t workers, FileSystem& fs, ProgressSink* sink) {
            return executeLightningScanAndOrganize(roots, workers, idleThreshold, largeThreshold,
                                                   fs, sink);
        },
        [](const LightningScanResult& r, std::int64_t destinationFolders) {
            return completionWith(PreviewCounts{.files = r.totalFiles,
                                                .folders = r.foldersExamined,
                                                .warnings = r.warningCount},
                                  r.stats.totalBytes,
                                  "Preview: " + count(r.movedCount) + " items would move into " +
                                      count(destinationFolders) + " category folders.");
        });
}

QFuture<void> FileScanner::previewGroupFiles(const std::vector<Path>& folders) {
    return runPreview(
        *this, folders, "group", WorkerRule::metadataConcurrency,
        "Please select a folder to group.",
        [](const OperationRoots& roots, std::int64_t workers, FileSystem& fs, ProgressSink* sink) {
            return executeIntelligentGrouping(roots, workers, fs, sink);
        },
        [](const GroupResult& r, std::int64_t destinationFolders) {
            return completionWith(PreviewCounts{.files = r.totalFiles,
                                                .folders = r.foldersExamined,
                                                .warnings = r.warningCount},
                                  r.totalBytes,
                                  "Preview: " + count(r.movedCount) + " items would move into " +
                                      count(destinationFolders) + " folders, " +
                                      count(r.groupsCreated) + " of them name families.");
        });
}

QFuture<void> FileScanner::previewMergeFiles(const std::vector<Path>& folders) {
    return runPreview(
        *this, folders, "merge", WorkerRule::hashingConcurrency, "Please select a folder to merge.",
        [](const OperationRoots& roots, std::int64_t workers, FileSystem& fs, ProgressSink* sink) {
            return executeMergeComprehensive(roots, workers, fs, sink);
        },
        [](const ComprehensiveMergeResult& r, std::int64_t) {
            return completionWith(
                PreviewCounts{.files = r.filesExamined,
                              .folders = r.foldersExamined,
                              .duplicates = r.duplicateFilesFound + r.duplicateFoldersFound,
                              .warnings = r.warningCount},
                r.bytesScanned,
                "Preview: " + count(r.appBuildsRemoved) + " old builds, " +
                    count(r.duplicateFoldersTrashed) + " duplicate folders and " +
                    count(r.duplicateFilesTrashed) + " duplicate files (" +
                    bytes(r.spaceReclaimed) + ") would go to the Trash.");
        });
}

QFuture<void> FileScanner::previewDeleteDuplicates(const std::vector<Path>& folders) {
    return runPreview(
        *this, folders, "delete-duplicates", WorkerRule::hashingConcurrency,
        "Please select a folder to scan for duplicates.",
        [](const OperationRoots& roots, std::int64_t workers, FileSystem& fs, ProgressSink* sink) {
            return executeFastDeleteDuplicates(roots, workers, fs, sink);
        },
        [](const FastDuplicateResult& r, std::int64_t) {
            return completionWith(PreviewCounts{.files = r.filesExamined,
                                                .folders = r.foldersExamined,
                                                .duplicates = r.duplicatesFound,
                                                .warnings = r.warningCount},
                                  r.bytesScanned,
                                  "Preview: " + count(r.duplicatesTrashed) + " duplicates (" +
                                      bytes(r.reclaimedBytes) + ") would go to the Trash, " +
                                      count(r.newestRetained) + " kept.");
        });
}

QFuture<void> FileScanner::previewLatestBills(const std::vector<Path>& folders) {
    return runPreview(
        *this, folders, "latest-bills", WorkerRule::metadataConcurrency,
        "Please select a folder to process bills.",
        [](const OperationRoots& roots, std::int64_t workers, FileSystem& fs, ProgressSink* sink) {
            return executeLatestBillsEngine(roots, workers, fs, sink);
        },
        [](const LatestBillsResult& r, std::int64_t) {
            return completionWith(
                PreviewCounts{.files = r.billsExamined, .warnings = r.warningCount}, r.totalBytes,
                "Preview: " + count(r.obsoleteRevisionsTrashed) + " older revisions (" +
                    bytes(r.reclaimedBytes) + ") would go to the Trash, " +
                    count(r.periodsPreserved) + " bills kept.");
        });
}

QFuture<void> FileScanner::applyPlan() {
    // The model's plan is copied into the parameter, which fixes the ticks as they are now.
    // Changes made in the window afterwards don't reach the run.
    return applyPlan(planModel()->plan());
}

QFuture<void> FileScanner::applyPlan(Plan plan) {
    const Operation* operation = findOperation(plan.operation);
    // A plan whose operation is unknown can still be applied; it is just titled "Plan".
    const std::string title = operation != nullptr ? std::string(operation->title) : "Plan";
    // Judged once before the run, so a long run can't make a fresh plan look old. It adds a
    // sentence to the report and doesn't stop the plan.
    const bool stale = isStale(plan, std::chrono::system_clock::now());
    // The frame wants plain paths. The steps themselves are read from the shared plan further
    // down.
    std::vector<Path> roots;
    for (const PlanRoot& root : plan.roots) {
        roots.push_back(root.path);
    }
    std::int64_t ticked = 0;
    for (const Step& step : plan.steps) {
        // Counted here so that the start text captures a number instead of the plan, which is
        // about to be moved away.
        ticked += step.checked ? 1 : 0;
    }
    OperationTexts texts{
        .emptySelectionTitle = title + " plan",
        .emptySelectionDetail = "The plan names no folder.",
        .phase = "Applying the " + title + " plan\u2026",
        .startTitle = "Applying the " + title + " plan",
        .startDetail = [ticked](std::int64_t) -> std::string {
            return count(ticked) + " ticked steps, each checked again just before it acts.";
        },
        .operation = plan.operation,
    };
    // Must be worked out before the plan is moved on the next statement. It decides whether
    // trashed items are reported as duplicates trashed: a "group" plan reports 0 there whatever it
    // sent to the Trash.
    const bool removes = plan.operation == "merge" || plan.operation == "delete-duplicates" ||
                         plan.operation == "latest-bills";
    // Both halves of the run read this one plan, so its steps are not copied for either. Being
    // const, it can't change between them.
    auto shared = std::make_shared<const Plan>(std::move(plan));
    // As many trashing at once as a run of Delete Duplicates has: renames into one Trash take
    // turns in the kernel, so more threads would only wait.
    return runOperation(
        *this, roots, texts, WorkerRule::hashingConcurrency,
        [shared](const std::vector<Path>&, std::int64_t workers, ProgressSink* sink,
                 FileSystem& fs) { return nuvato::applyPlan(*shared, fs, sink, workers); },
        [this, title, stale, removes, shared](PlanApplyResult result) {
            if (shared->operation == "delete-duplicates") {
                // Read, changed and written back whole, so the other counters keep their values.
                ScanStats counters = stats();
                counters.duplicateFiles = result.itemsTrashed;
                counters.duplicateBytes = result.reclaimedBytes;
                setStats(counters);
            }
            // Copied before the result moves into latestApply_, since the completion hands its
            // failures away while the stored result must keep its own.
            std::vector<ItemFailure> failures = result.failures;
            latestApply_ = std::move(result);
            // From here on the numbers are read from the stored result, as `result` has been moved
            // from.
            const PlanApplyResult& r = *latestApply_;
            // The clauses that follow are added just when they have something to say. With 9 steps
            // chosen and 7 done this may read "Applied 7 of 9 steps: 5 moved, 2 to the Trash; 2
            // skipped because the disk changed". It carries no final full stop, because the last
            // sentence brings one.
            std::string detail = "Applied " + count(r.stepsDone) + " of " + count(r.stepsChosen) +
                                 " steps: " + count(r.itemsMoved) + " moved, " +
                                 count(r.itemsTrashed) + " to the Trash";
            if (r.renamedDestinations > 0) {
                detail += ", " + count(r.renamedDestinations) + " under a new numbered name";
            }
            if (r.stepsSkipped > 0) {
                detail += "; " + count(r.stepsSkipped) + " skipped because the disk changed";
            }
            if (stale) {
                detail += ". The plan is more than a day old";
            }
            return OperationCompletion{
                .metrics = {.operationName = title,
                            .elapsedSeconds = 0,
                            .filesExamined = r.stepsChosen,
                            .foldersExamined = 0,
                            .filesPerSecond = 0,
                            .gbPerSecond = 0,
                            .filesMoved = r.itemsMoved,
                            .duplicatesDiscovered = 0,
                            .duplicatesTrashed = removes ? r.itemsTrashed : 0,
                            .foldersGrouped = 0,
                            .appBuildsRemoved = 0,
                            .spaceReclaimed = r.reclaimedBytes,
                            .warningCount = r.warningCount},
                .bytesLookedAt = r.bytesMoved + r.reclaimedBytes,
                .title = title + " plan applied",
                .detail = [detail](const OperationMetrics& m) -> std::string {
                    return detail + ". " + m.formattedReclaimed() + " reclaimed in " +
                           m.formattedElapsed() + ".";
                },
                .failures = std::move(failures),
            };
        });
}

void FileScanner::startPreview(const QString& commandName, const QList<QUrl>& folders) {
    const Operation* operation = findOperation(commandName.toStdString());
    // An unknown name, or an operation without a preview, is ignored without a message.
    if (operation == nullptr || operation->preview == nullptr) {
        return;
    }
    std::vector<Path> paths;
    for (const QUrl& url : folders) {
        // URLs that give no path are dropped one by one and the rest go on. The list is passed
        // along even when nothing is left in it.
        if (auto path = pathFromUrl(url)) {
            paths.push_back(std::move(*path));
        }
    }
    operation->preview(*this, paths);
}

void FileScanner::applyReviewedPlan() {
    // False after clear(), so asking to apply with no plan on show does nothing.
    if (planModel()->hasPlan()) {
        applyPlan();
    }
}

} // namespace nuvato

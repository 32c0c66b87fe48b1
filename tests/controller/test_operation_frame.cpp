// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/frame_helpers.h"
#include "controller/operation_frame.h"
#include "controller/operations.h"
#include "core/scheduler.h"
#include "support/temp_tree.h"

#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace nuvato {
namespace {

using test::waitFor;
using test::waitUntil;
using Level = ActivityItem::Level;

// Checks the frame that runs the operations of a FileScanner: refusing a start, running the engine
// on a worker thread, then publishing its result on the interface thread. Most tests pass
// runOperation a small probe engine and a completion function that turns its Counts into metrics
// and texts. Others go through the operations() catalogue to check that real runners obey the same
// rules. For refusals, giveState fills a scanner, Snapshot copies its state and expectSameState
// compares the two afterwards. Where a run must stay unfinished, a promise holds its engine.
struct Counts {
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    std::int64_t warnings = 0;
};

// startDetail is a function because the number of workers is settled by the frame at the start.
// With 4 workers the entry reads "Probing with 4 workers."
OperationTexts probeTexts() {
    return {
        .emptySelectionTitle = "Probe",
        .emptySelectionDetail = "Please select a folder to probe.",
        .phase = "Probing...",
        .startTitle = "Probe started",
        .startDetail =
            [](std::int64_t workers) {
                return "Probing with " + std::to_string(workers) + " workers.";
            },
    };
}

// The bytes travel beside the metrics and not inside them. detail is a function because the
// elapsed time is not known here: the frame measures it, completes the metrics and then asks for
// the text.
OperationCompletion probeCompletion(const Counts& counts) {
    return {
        .metrics = {.operationName = "Probe",
                    .filesExamined = counts.files,
                    .warningCount = counts.warnings},
        .bytesLookedAt = counts.bytes,
        .title = "Probe complete",
        .detail = [](const OperationMetrics& m) { return "done in " + m.formattedElapsed(); },
    };
}

// Runs the probe operation with an engine that returns `counts` at once.
QFuture<void> runProbe(FileScanner& scanner, const std::vector<Path>& folders, Counts counts = {},
                       WorkerRule rule = WorkerRule::metadataConcurrency) {
    // The engine captures counts by value, since it may run after this function has returned and
    // its parameters are gone.
    return runOperation(
        scanner, folders, probeTexts(), rule,
        [counts](const std::vector<Path>&, std::int64_t, ProgressSink*) { return counts; },
        [](Counts result) { return probeCompletion(result); });
}

// The published state a refusal must leave alone.
struct Snapshot {
    // Copies the values at this moment, so later changes to the scanner cannot reach the snapshot.
    // Activity is kept as a count because some refusals add an entry and others do not.
    explicit Snapshot(const FileScanner& s)
        : selected(s.selectedFolders()), isScanning(s.isScanning()), progress(s.progress()),
          phase(s.currentPhase()), stats(s.stats()), fileIds(ids(s.files())),
          metrics(s.latestMetrics()), activityCount(s.activity().size()) {}

    // Two file lists count as the same when they hold the same ids in the same order.
    static std::vector<Uuid> ids(const std::vector<ScannedFile>& files) {
        std::vector<Uuid> result;
        for (const auto& f : files) {
            result.push_back(f.id());
        }
        return result;
    }

    std::vector<Path> selected;
    bool isScanning;
    double progress;
    QString phase;
    ScanStats stats;
    std::vector<Uuid> fileIds;
    std::optional<OperationMetrics> metrics;
    std::size_t activityCount;
};

// Leaves the activity log out on purpose: a refusal for an empty or bad selection adds one
// warning, one during a run adds nothing, so each caller checks activityCount for itself.
void expectSameState(const Snapshot& before, const FileScanner& scanner) {
    EXPECT_EQ(scanner.selectedFolders(), before.selected);
    EXPECT_EQ(scanner.isScanning(), before.isScanning);
    EXPECT_EQ(scanner.progress(), before.progress);
    EXPECT_EQ(scanner.currentPhase(), before.phase);
    EXPECT_EQ(scanner.stats(), before.stats);
    EXPECT_EQ(Snapshot::ids(scanner.files()), before.fileIds);
    EXPECT_EQ(scanner.latestMetrics(), before.metrics);
}

// A scanner with some state of its own, so that "unchanged" is not just "still empty".
void giveState(FileScanner& scanner) {
    scanner.setSelectedFolders({"/earlier/choice"});
    scanner.setProgress(1.0);
    scanner.setStats(ScanStats{.totalFiles = 7, .typeCount = 2});
    scanner.setFiles(
        {ScannedFile("/earlier/a.txt", 3, test::fixtureTime(), NuvatoCategory::documents)});
    scanner.setLatestMetrics(OperationMetrics({.operationName = "Earlier", .filesExamined = 7}));
}

// The empty-selection entry of every operation that works on folders; its title is the
// operation's title.
const std::map<std::string_view, std::string> emptySelectionDetails{
    {"scan-organize", "Please select a folder to organize."},
    {"group", "Please select a folder to group."},
    {"merge", "Please select a folder to merge."},
    {"delete-duplicates", "Please select a folder to scan for duplicates."},
    {"latest-bills", "Please select a folder to process bills."},
};

// Returns pointers into the catalogue rather than copies, leaving out Arrange, which needs no
// folders and so has no empty-selection refusal.
std::vector<const Operation*> folderOperations() {
    std::vector<const Operation*> result;
    for (const Operation& operation : operations()) {
        if (operation.needsFolders) {
            result.push_back(&operation);
        }
    }
    return result;
}

TEST(OperationCatalogue, NamesEveryOperationOnceInTheToolbarsOrder) {
    std::vector<std::string_view> titles;
    for (const Operation& operation : operations()) {
        titles.push_back(operation.title);
        // Compares addresses: the lookup must return the catalogue's own entry, which also fails
        // if two entries share a command name.
        EXPECT_EQ(findOperation(operation.commandName), &operation);
        EXPECT_NE(operation.run, nullptr) << operation.commandName;
        // Only Arrange leaves the disk alone, and it is the one that needs no folder.
        EXPECT_EQ(operation.touchesDisk, operation.needsFolders) << operation.commandName;
    }
    EXPECT_EQ(titles, (std::vector<std::string_view>{"Scan & Organize", "Group", "Merge", "Arrange",
                                                     "Delete Duplicates", "Latest Bills"}));
    EXPECT_EQ(findOperation("tidy"), nullptr);
    // Ties the catalogue to the table of texts above. A new operation that needs folders fails
    // here until its text is added.
    EXPECT_EQ(folderOperations().size(), emptySelectionDetails.size());
}

TEST(OperationCatalogue, StartOperationRunsTheNamedOperation) {
    FileScanner scanner;
    // An empty list makes the operation refuse at once, and its warning shows which one was
    // started without touching a disk.
    scanner.startOperation(QStringLiteral("group"), {});
    EXPECT_EQ(scanner.activity().front().detail(), "Please select a folder to group.");
    // Arrange accepts an empty list, and its completion entry is there as soon as the call
    // returns, so nothing is waited for.
    scanner.startOperation(QStringLiteral("arrange"), {});
    EXPECT_EQ(scanner.activity().front().title(), "Arrange complete");
    const std::size_t entries = scanner.activity().size();
    // An unknown name starts nothing and leaves no entry, not even a warning.
    scanner.startOperation(QStringLiteral("tidy"), {});
    EXPECT_EQ(scanner.activity().size(), entries);
}

TEST(OperationFrame, EmptySelectionLogsOneWarningAndChangesNothingElse) {
    for (const Operation* operation : folderOperations()) {
        SCOPED_TRACE(operation->commandName);
        // A fresh scanner for each operation, so that the entry of one refusal cannot be taken for
        // that of the next.
        FileScanner scanner;
        giveState(scanner);
        const Snapshot before(scanner);
        // Created after the setup, so that the signals from giveState are not in the log.
        test::SignalLog log(scanner);

        const QFuture<void> future = operation->run(scanner, {});

        // A refusal hands back a finished future, so a caller that waits on it does not hang.
        EXPECT_TRUE(future.isFinished());
        expectSameState(before, scanner);
        ASSERT_EQ(scanner.activity().size(), before.activityCount + 1);
        const ActivityItem& entry = scanner.activity().front();
        EXPECT_EQ(entry.title(), operation->title);
        EXPECT_EQ(entry.detail(), emptySelectionDetails.at(operation->commandName));
        EXPECT_EQ(entry.level(), Level::warning);
        // Not even a setter that repeats the old value may announce itself; the new log entry is
        // the one signal allowed.
        EXPECT_EQ(log.names(), QStringList{"activity"});
    }
}

TEST(OperationFrame, QmlFormDropsUrlsThatNameNoLocalFile) {
    FileScanner scanner;
    // A web address names no local file, so it is dropped. That leaves an empty list, and the
    // usual empty-selection warning follows.
    scanner.deleteDuplicates(QList<QUrl>{QUrl("https://example.com/folder")});
    EXPECT_FALSE(scanner.isScanning());
    EXPECT_EQ(scanner.activity().front().detail(),
              "Please select a folder to scan for duplicates.");
}

TEST(OperationFrame, RunnerCalledWhileRunningChangesNothingAndLogsNothing) {
    test::TempTree tree;
    // The folder really exists, so the running state is the one reason left for the refusals
    // below.
    const Path folder = tree.folder("chosen");
    for (const Operation* operation : folderOperations()) {
        SCOPED_TRACE(operation->commandName);
        FileScanner scanner;
        giveState(scanner);
        // The flag is set by hand to stand for a run in progress, which spares the test a blocked
        // engine.
        scanner.setIsScanning(true);
        const Snapshot before(scanner);
        test::SignalLog log(scanner);

        const QFuture<void> future = operation->run(scanner, {folder});
        EXPECT_TRUE(future.isFinished());
        expectSameState(before, scanner);
        EXPECT_EQ(scanner.activity().size(), before.activityCount);
        EXPECT_TRUE(log.names().isEmpty()) << log.names().join(",").toStdString();
        // An empty list is not even looked at while another operation runs.
        (void)operation->run(scanner, {});
        EXPECT_EQ(scanner.activity().size(), before.activityCount);
    }
}

TEST(OperationFrame, SecondStartDuringARealRunIsIgnored) {
    test::TempTree tree;
    FileScanner scanner;
    std::promise<void> release;
    // The engine holds a copy of this shared future and waits on it, so the first run stays open
    // until release is set. The wait has a limit of 20 seconds in case that never happens.
    std::shared_future<void> released = release.get_future().share();
    const QFuture<void> first = runOperation(
        scanner, {tree.folder("first")}, probeTexts(), WorkerRule::metadataConcurrency,
        [released](const std::vector<Path>&, std::int64_t, ProgressSink*) {
            released.wait_for(std::chrono::seconds(20));
            return Counts{};
        },
        [](Counts result) { return probeCompletion(result); });
    ASSERT_TRUE(scanner.isScanning());
    // Counted after the first start, so its "Probe started" entry is already included.
    const std::size_t entries = scanner.activity().size();

    const QFuture<void> second = runProbe(scanner, {tree.folder("second")});
    // Finished at once, although the first run is still held: the ignored call gets a future of
    // its own, not that of the running operation.
    EXPECT_TRUE(second.isFinished());
    EXPECT_EQ(scanner.activity().size(), entries);
    // The second call must not replace the folders the first run was started with.
    EXPECT_EQ(scanner.selectedFolders(), std::vector<Path>{tree.path("first")});

    release.set_value();
    ASSERT_TRUE(waitFor(first));
    // One more entry, the completion of the first run. The ignored start adds none even after the
    // fact.
    EXPECT_EQ(scanner.activity().size(), entries + 1);
}

TEST(OperationFrame, FinishedRunLeavesIdleStateMetricsAndItsTwoEntries) {
    test::TempTree tree;
    FileScanner scanner;
    ASSERT_TRUE(
        waitFor(runProbe(scanner, {tree.folder("data")}, Counts{.files = 40, .bytes = 1 << 20})));

    EXPECT_FALSE(scanner.isScanning());
    EXPECT_EQ(scanner.progress(), 1.0);
    EXPECT_TRUE(scanner.currentPhase().isEmpty());
    ASSERT_TRUE(scanner.latestMetrics().has_value());
    const OperationMetrics& m = *scanner.latestMetrics();
    EXPECT_EQ(m.operationName, "Probe");
    // The probe takes next to no time, so only the lower bound of one millisecond can be relied on
    // here.
    EXPECT_GE(m.elapsedSeconds, 0.001);
    EXPECT_EQ(m.filesExamined, 40);
    EXPECT_EQ(test::itemsLookedAt(m), 40);
    EXPECT_EQ(test::bytesLookedAt(m), 1 << 20);

    // Newest first: the completion, the start, and the entry a new scanner begins with.
    ASSERT_EQ(scanner.activity().size(), 3U);
    EXPECT_EQ(scanner.activity()[0].title(), "Probe complete");
    EXPECT_EQ(scanner.activity()[0].detail(), "done in " + m.formattedElapsed());
    EXPECT_EQ(scanner.activity()[0].level(), Level::success);
    EXPECT_EQ(scanner.activity()[1].title(), "Probe started");
    EXPECT_EQ(scanner.activity()[1].level(), Level::info);
    EXPECT_EQ(scanner.activity()[2].title(), "Lightning engine ready");
}

TEST(OperationFrame, AChosenFolderThatIsMissingOrNoFolderIsRefusedByName) {
    test::TempTree tree;
    const Path real = tree.folder("real");
    tree.file("notes.txt", "x");
    tree.symlink("dangling", tree.path("nothing here"));
    tree.symlink("to a file", tree.path("notes.txt"));
    tree.symlink("to a folder", real);
    // Missing folders, files and dead links get different texts, each naming the path as it was
    // chosen. A link counts as what it points to, so one to a folder is accepted and one to a file
    // is refused as a file.
    const struct {
        const char* name;
        Path chosen;
        std::string detail; // empty: accepted
    } cases[] = {
        {"missing", tree.path("gone"), "There is no folder " + tree.path("gone").native() + "."},
        {"a file", tree.path("notes.txt"), tree.path("notes.txt").native() + " is not a folder."},
        {"a link to nothing", tree.path("dangling"),
         "There is no folder " + tree.path("dangling").native() + " (a link to nothing)."},
        {"a link to a file", tree.path("to a file"),
         tree.path("to a file").native() + " is not a folder."},
        {"a link to a folder", tree.path("to a folder"), ""},
        {"a folder", real, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileScanner scanner;
        giveState(scanner);
        const Snapshot before(scanner);
        // The engine writes this through a reference, which holds because the run is waited for
        // before the turn of the loop ends.
        bool engineRan = false;
        const QFuture<void> future = runOperation(
            scanner, {real, c.chosen}, probeTexts(), WorkerRule::metadataConcurrency,
            [&engineRan](const std::vector<Path>&, std::int64_t, ProgressSink*) {
                engineRan = true;
                return Counts{};
            },
            [](Counts result) { return probeCompletion(result); });
        ASSERT_TRUE(waitFor(future));
        // An empty detail marks an accepted case: there the engine must have run, in the others it
        // must not.
        EXPECT_EQ(engineRan, c.detail.empty());
        if (c.detail.empty()) {
            // An accepted run does change the state, so the comparison with the snapshot applies
            // to refusals only.
            continue;
        }
        expectSameState(before, scanner);
        ASSERT_EQ(scanner.activity().size(), before.activityCount + 1);
        EXPECT_EQ(scanner.activity().front().title(), "Probe");
        EXPECT_EQ(scanner.activity().front().detail(), c.detail);
        EXPECT_EQ(scanner.activity().front().level(), Level::warning);
    }
}

// An engine result that carries a list of failures beside its warning count, which Counts does not
// have.
struct WithFailures {
    std::int64_t warningCount = 0;
    std::vector<ItemFailure> failures;
};

TEST(OperationFrame, FailuresAreKeptAndTheFirstFiveNamedInTheCompletionEntry) {
    test::TempTree tree;
    FileScanner scanner;
    WithFailures result{.warningCount = 7, .failures = {}};
    // Seven failures are two more than the completion entry names, so both the five lines and the
    // remainder show up below.
    for (int i = 1; i <= 7; ++i) {
        result.failures.push_back(
            ItemFailure{.path = "/data/f" + std::to_string(i) + ".pdf",
                        .action = "moving to the Trash",
                        .reason = std::make_error_code(std::errc::no_space_on_device)});
    }
    ASSERT_TRUE(waitFor(runOperation(
        scanner, {tree.folder("data")}, probeTexts(), WorkerRule::metadataConcurrency,
        [&result](const std::vector<Path>&, std::int64_t, ProgressSink*) { return result; },
        [](WithFailures done) {
            OperationCompletion completion = probeCompletion({.warnings = done.warningCount});
            // The failures are handed over apart from the metrics; from here they reach the report
            // and the completion entry.
            completion.failures = failuresOf(done);
            return completion;
        })));

    ASSERT_TRUE(scanner.latestReport().has_value());
    EXPECT_EQ(scanner.latestReport()->title, "Probe complete");
    EXPECT_EQ(scanner.latestReport()->summary,
              "done in " + scanner.latestMetrics()->formattedElapsed());
    // The report keeps all seven in their order. Just the text of the activity entry is cut short.
    EXPECT_EQ(scanner.latestReport()->failures, result.failures);
    const QVariantList listed = scanner.latestFailureList();
    ASSERT_EQ(listed.size(), 7);
    EXPECT_EQ(
        listed[0].toMap(),
        (QVariantMap{{"path", "/data/f1.pdf"},
                     {"action", "moving to the Trash"},
                     {"reason", QString::fromStdString(result.failures[0].reason.message())}}));

    const ActivityItem& entry = scanner.activity().front();
    EXPECT_EQ(entry.level(), Level::warning);
    // The expected entry is built as the frame writes it: the summary, one line per failure for f1
    // to f5, then 7 - 5 = 2 for the rest. The reason of the first failure serves for them all,
    // because the seven share one error code.
    std::string expected = scanner.latestReport()->summary;
    for (int i = 1; i <= 5; ++i) {
        expected += "\n/data/f" + std::to_string(i) +
                    ".pdf (moving to the Trash): " + result.failures[0].reason.message();
    }
    expected += "\nand 2 more";
    EXPECT_EQ(entry.detail(), expected);
}

TEST(OperationFrame, WarningsMakeTheCompletionEntryAWarning) {
    test::TempTree tree;
    FileScanner scanner;
    // Two warnings without a list of failures are enough: the count alone turns the entry from
    // success to warning.
    ASSERT_TRUE(waitFor(runProbe(scanner, {tree.folder("data")}, Counts{.warnings = 2})));
    EXPECT_EQ(scanner.activity().front().level(), Level::warning);
    EXPECT_EQ(scanner.latestMetrics()->warningCount, 2);
}

TEST(OperationFrame, PublishesInTheFramesOrder) {
    test::TempTree tree;
    FileScanner scanner;
    // Attached before the start, because the first five signals are sent while runOperation is
    // still being called.
    test::SignalLog log(scanner);
    const QFuture<void> future = runOperation(
        scanner, {tree.folder("data")}, probeTexts(), WorkerRule::metadataConcurrency,
        [](const std::vector<Path>&, std::int64_t, ProgressSink*) { return Counts{}; },
        [&scanner](Counts result) {
            // What a runner publishes comes after the running state is cleared and before the
            // metrics.
            EXPECT_FALSE(scanner.isScanning());
            scanner.setStats(ScanStats{.totalFiles = 1});
            return probeCompletion(result);
        });
    // Checked before the event loop runs, so these signals belong to the start alone. The folders
    // are set before isScanning rises, so whoever reacts to that signal already finds the new
    // selection.
    EXPECT_EQ(log.names(),
              (QStringList{"selectedURLs", "isScanning", "progress", "currentPhase", "activity"}));
    // Cleared so that the next list holds the finishing signals only.
    log.clear();
    ASSERT_TRUE(waitFor(future));
    // stats comes from the completion function above. Its place shows when that function runs:
    // after the running state and phase are cleared, before the metrics and the final entry.
    EXPECT_EQ(log.names(), (QStringList{"progress", "isScanning", "currentPhase", "stats",
                                        "latestMetrics", "activity"}));
}

TEST(OperationFrame, EngineRunsOffTheInterfaceThreadWithTheStandardizedFolders) {
    test::TempTree tree;
    // The folders have to exist on disk, or the frame would refuse the selection before the engine
    // runs.
    for (const char* folder : {"Users/a/Docs", "Users/a/Pics", "a/b/c", "plain/folder"}) {
        tree.folder(folder);
    }
    const std::string at = tree.work().native();
    FileScanner scanner;
    // Written on the engine's thread and read here only after waitFor has returned, so they need
    // no lock.
    std::vector<Path> seenRoots;
    std::int64_t seenWorkers = 0;
    QThread* engineThread = nullptr;
    QThread* publishThread = nullptr;
    const QFuture<void> future = runOperation(
        scanner,
        {at + "/Users/a/Docs/../Pics", at + "/a//b/./c/", at + "/Users/a/Pics",
         at + "/plain/folder"},
        probeTexts(), WorkerRule::hashingConcurrency,
        [&](const std::vector<Path>& roots, std::int64_t workers, ProgressSink* sink) {
            seenRoots = roots;
            seenWorkers = workers;
            engineThread = QThread::currentThread();
            EXPECT_NE(sink, nullptr);
            return Counts{};
        },
        [&](Counts result) {
            publishThread = QThread::currentThread();
            return probeCompletion(result);
        });
    // Standardizing tidies each path but neither removes repeats nor reorders: four folders go in
    // and four come out, with Pics first and third.
    const std::vector<Path> standardized{at + "/Users/a/Pics", at + "/a/b/c", at + "/Users/a/Pics",
                                         at + "/plain/folder"};
    // Already true before the run is waited for: the scanner shows the tidied paths from the
    // start, and the engine later gets the same list.
    EXPECT_EQ(scanner.selectedFolders(), standardized);
    EXPECT_EQ(scanner.selectedPathList(),
              (QStringList{QString::fromStdString(at + "/Users/a/Pics"),
                           QString::fromStdString(at + "/a/b/c"),
                           QString::fromStdString(at + "/Users/a/Pics"),
                           QString::fromStdString(at + "/plain/folder")}));
    ASSERT_TRUE(waitFor(future));
    EXPECT_EQ(seenRoots, standardized);
    // The engine must be off this thread and the completion function on it, since the latter
    // changes the scanner that the interface reads.
    EXPECT_NE(engineThread, QThread::currentThread());
    EXPECT_EQ(publishThread, QThread::currentThread());

    const std::int64_t expected = LightningScheduler::shared().hashingConcurrency();
    EXPECT_EQ(seenWorkers, expected);
    // Entry 0 is the completion, so the start entry is at 1. It must name the same number of
    // workers the engine was given.
    EXPECT_EQ(scanner.activity()[1].detail(),
              "Probing with " + std::to_string(expected) + " workers.");
}

TEST(OperationFrame, WorkerRuleFollowsTheScheduler) {
    test::TempTree tree;
    const struct {
        WorkerRule rule;
        // A pointer to a member function pairs each rule with the scheduler's own count, so the
        // test repeats no numbers that depend on the machine.
        std::int64_t (LightningScheduler::*count)() const;
    } cases[] = {{WorkerRule::metadataConcurrency, &LightningScheduler::metadataConcurrency},
                 {WorkerRule::hashingConcurrency, &LightningScheduler::hashingConcurrency}};
    LightningScheduler& scheduler = LightningScheduler::shared();
    for (const bool pressured : {false, true}) {
        for (const auto& c : cases) {
            // Set before the run starts and left alone until the comparison, so the frame and the
            // check ask the scheduler under the same conditions.
            scheduler.setMemoryPressured(pressured);
            FileScanner scanner;
            std::int64_t seen = 0;
            ASSERT_TRUE(waitFor(runOperation(
                scanner, {tree.folder("x")}, probeTexts(), c.rule,
                [&seen](const std::vector<Path>&, std::int64_t workers, ProgressSink*) {
                    seen = workers;
                    return Counts{};
                },
                [](Counts result) { return probeCompletion(result); })));
            EXPECT_EQ(seen, (scheduler.*c.count)()) << pressured;
        }
    }
    // The scheduler is shared by the whole process, so the pressure would otherwise carry over
    // into later tests.
    scheduler.setMemoryPressured(false);
}

TEST(OperationFrame, ElapsedTimeHasAFloorOfOneMillisecondAndRatesUseIt) {
    FileScanner scanner;
    OperationRun run;
    // The frame's last step is called directly with chosen times, so the results are exact and
    // depend on no clock.
    run.start = std::chrono::steady_clock::now();
    Counts counts{.files = 5, .bytes = 1073741824};
    // An engine that took no measurable time at all.
    FrameSteps::complete(scanner, run, run.start, probeCompletion(counts));
    ASSERT_TRUE(scanner.latestMetrics().has_value());
    const OperationMetrics& m = *scanner.latestMetrics();
    // The end equals the start, so the measured time is 0 and the floor of 0.001 s takes its
    // place. This also keeps the rates from dividing by zero.
    EXPECT_EQ(m.elapsedSeconds, 0.001);
    // 5 files / 0.001 s = 5000. The 1073741824 bytes are 1024 * 1024 * 1024, which counts as one
    // GB here, so 1 / 0.001 = 1000.
    EXPECT_DOUBLE_EQ(m.filesPerSecond, 5000);
    EXPECT_DOUBLE_EQ(m.gbPerSecond, 1000);
    // The text has two decimals, so the floor of 0.001 s is shown as 0.00s.
    EXPECT_EQ(scanner.activity().front().detail(), "done in 0.00s");

    // Above the floor the measured time stands.
    FrameSteps::complete(scanner, run, run.start + std::chrono::milliseconds(250),
                         probeCompletion(counts));
    EXPECT_DOUBLE_EQ(scanner.latestMetrics()->elapsedSeconds, 0.25);
    // 5 files / 0.25 s = 20, and 1 GB / 0.25 s = 4. The two formatted texts below come from the
    // same numbers.
    EXPECT_DOUBLE_EQ(scanner.latestMetrics()->filesPerSecond, 20);
    EXPECT_DOUBLE_EQ(scanner.latestMetrics()->gbPerSecond, 4);
    EXPECT_EQ(scanner.latestMetrics()->formattedThroughput(), "4.00 GB/s");
    EXPECT_EQ(scanner.latestMetrics()->formattedFilesPerSec(), "20 files/s");
}

TEST(OperationFrame, TrivialEngineRunStaysAtOrAboveTheFloor) {
    test::TempTree tree;
    FileScanner scanner;
    ASSERT_TRUE(waitFor(runProbe(scanner, {tree.folder("x")}, Counts{.files = 1})));
    // This run is timed by the real clock, so the exact value is open and only the floor can be
    // checked.
    EXPECT_GE(scanner.latestMetrics()->elapsedSeconds, 0.001);
}

TEST(OperationFrame, DestroyingTheScannerMidRunLetsTheEngineFinishAndDropsTheResult) {
    test::TempTree tree;
    // Atomic because the worker thread sets it. published can be a plain bool, since the
    // completion function would run on this thread.
    std::atomic<bool> engineFinished{false};
    bool published = false;
    // Declared outside the block so that it outlives the scanner and can still be asked at the
    // end.
    QFuture<void> future;
    {
        FileScanner scanner;
        future = runOperation(
            scanner, {tree.folder("x")}, probeTexts(), WorkerRule::metadataConcurrency,
            [&engineFinished](const std::vector<Path>&, std::int64_t, ProgressSink*) {
                // Long enough that the scanner is normally destroyed while the engine is still at
                // work.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                engineFinished = true;
                return Counts{};
            },
            [&published](Counts result) {
                published = true;
                return probeCompletion(result);
            });
    }
    // True straight after the block, without any waiting in the test: the scanner's destructor
    // does not return before the engine is done. The engine's references to locals therefore stay
    // valid.
    EXPECT_TRUE(engineFinished);
    // Gives a result still queued for this thread the chance to be delivered. It must not be,
    // because the scanner it would go to is gone.
    QCoreApplication::processEvents();
    EXPECT_FALSE(published);
    // Even a dropped result finishes its future, so a caller holding it does not wait forever.
    EXPECT_TRUE(future.isFinished());
}

TEST(OperationFrame, ScanAndMergeScanAreTheirRunners) {
    test::TempTree tree;
    const Path folder = tree.folder("chosen");
    // Each call is tried with its flag left out and with it given, and must end in the same
    // completion title either way. The chosen folder is empty, so there are no files to move or
    // merge.
    const struct {
        const char* name;
        std::function<QFuture<void>(FileScanner&)> call;
        const char* title;
    } cases[] = {
        {"scan default", [&](FileScanner& s) { return s.scan({folder}); },
         "Scan & Organize complete"},
        {"scan with hashes", [&](FileScanner& s) { return s.scan({folder}, true); },
         "Scan & Organize complete"},
        {"mergeScan default", [&](FileScanner& s) { return s.mergeScan({folder}); },
         "Merge complete"},
        {"mergeScan without hashes", [&](FileScanner& s) { return s.mergeScan({folder}, false); },
         "Merge complete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileScanner scanner;
        ASSERT_TRUE(waitFor(c.call(scanner)));
        EXPECT_EQ(scanner.activity().front().title(), c.title);
        // The folders reach the scanner through these shorter calls just as they do through the
        // runners themselves.
        EXPECT_EQ(scanner.selectedFolders(), std::vector<Path>{folder});
    }
}

} // namespace
} // namespace nuvato

#include "controller/frame_helpers.h"
#include "controller/operation_frame.h"
#include "core/scheduler.h"
#include "support/temp_tree.h"

#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace nuvato {
namespace {

using test::waitFor;
using test::waitUntil;
using Level = ActivityItem::Level;

struct Counts {
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    std::int64_t warnings = 0;
};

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
QFuture<void> runProbe(FileScanner& scanner, const std::vector<Path>& urls, Counts counts = {},
                       WorkerRule rule = WorkerRule::metadataConcurrency) {
    return runOperation(
        scanner, urls, probeTexts(), rule,
        [counts](const std::vector<Path>&, std::int64_t, ProgressSink*) { return counts; },
        [](Counts result) { return probeCompletion(result); });
}

// The published state a refusal must leave alone.
struct Snapshot {
    explicit Snapshot(const FileScanner& s)
        : selected(s.selectedURLs()), isScanning(s.isScanning()), progress(s.progress()),
          phase(s.currentPhase()), stats(s.stats()), fileIds(ids(s.files())),
          metrics(s.latestMetrics()), activityCount(s.activity().size()) {}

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

void expectSameState(const Snapshot& before, const FileScanner& scanner) {
    EXPECT_EQ(scanner.selectedURLs(), before.selected);
    EXPECT_EQ(scanner.isScanning(), before.isScanning);
    EXPECT_EQ(scanner.progress(), before.progress);
    EXPECT_EQ(scanner.currentPhase(), before.phase);
    EXPECT_EQ(scanner.stats(), before.stats);
    EXPECT_EQ(Snapshot::ids(scanner.files()), before.fileIds);
    EXPECT_EQ(scanner.latestMetrics(), before.metrics);
}

// A scanner with some state of its own, so that "unchanged" is not just "still empty".
void giveState(FileScanner& scanner) {
    scanner.setSelectedURLs({"/earlier/choice"});
    scanner.setProgress(1.0);
    scanner.setStats(ScanStats{.totalFiles = 7, .typeCount = 2});
    scanner.setFiles(
        {ScannedFile("/earlier/a.txt", 3, test::fixtureTime(), NuvatoCategory::documents)});
    scanner.setLatestMetrics(OperationMetrics({.operationName = "Earlier", .filesExamined = 7}));
}

using Runner = QFuture<void> (FileScanner::*)(const std::vector<Path>&);

struct RunnerCase {
    const char* name;
    Runner runner;
    const char* title;
    const char* detail;
};

const RunnerCase runnerCases[] = {
    {"scanAndOrganize", &FileScanner::scanAndOrganize, "Scan & Organize",
     "Please select a folder to organize."},
    {"groupFiles", &FileScanner::groupFiles, "Group", "Please select a folder to group."},
    {"mergeFiles", &FileScanner::mergeFiles, "Merge", "Please select a folder to merge."},
    {"deleteDuplicates", &FileScanner::deleteDuplicates, "Delete Duplicates",
     "Please select a folder to scan for duplicates."},
    {"organizeLatestBills", &FileScanner::organizeLatestBills, "Latest Bills",
     "Please select a folder to process bills."},
};

TEST(OperationFrame, EmptySelectionLogsOneWarningAndChangesNothingElse) {
    for (const RunnerCase& c : runnerCases) {
        SCOPED_TRACE(c.name);
        FileScanner scanner;
        giveState(scanner);
        const Snapshot before(scanner);
        test::SignalLog log(scanner);

        const QFuture<void> future = (scanner.*c.runner)(std::vector<Path>{});

        EXPECT_TRUE(future.isFinished());
        expectSameState(before, scanner);
        ASSERT_EQ(scanner.activity().size(), before.activityCount + 1);
        const ActivityItem& entry = scanner.activity().front();
        EXPECT_EQ(entry.title(), c.title);
        EXPECT_EQ(entry.detail(), c.detail);
        EXPECT_EQ(entry.level(), Level::warning);
        EXPECT_EQ(log.names(), QStringList{"activity"});
    }
}

TEST(OperationFrame, QmlFormDropsUrlsThatNameNoLocalFile) {
    FileScanner scanner;
    scanner.deleteDuplicates(QList<QUrl>{QUrl("https://example.com/folder")});
    EXPECT_FALSE(scanner.isScanning());
    EXPECT_EQ(scanner.activity().front().detail(),
              "Please select a folder to scan for duplicates.");
}

TEST(OperationFrame, RunnerCalledWhileRunningChangesNothingAndLogsNothing) {
    test::TempTree tree;
    const Path folder = tree.folder("chosen");
    for (const RunnerCase& c : runnerCases) {
        SCOPED_TRACE(c.name);
        FileScanner scanner;
        giveState(scanner);
        scanner.setIsScanning(true);
        const Snapshot before(scanner);
        test::SignalLog log(scanner);

        const QFuture<void> future = (scanner.*c.runner)(std::vector<Path>{folder});
        EXPECT_TRUE(future.isFinished());
        expectSameState(before, scanner);
        EXPECT_EQ(scanner.activity().size(), before.activityCount);
        EXPECT_TRUE(log.names().isEmpty()) << log.names().join(",").toStdString();
        // An empty list is not even looked at while another operation runs.
        (void)(scanner.*c.runner)(std::vector<Path>{});
        EXPECT_EQ(scanner.activity().size(), before.activityCount);
    }
}

TEST(OperationFrame, SecondStartDuringARealRunIsIgnored) {
    FileScanner scanner;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const QFuture<void> first = runOperation(
        scanner, {"/first"}, probeTexts(), WorkerRule::metadataConcurrency,
        [released](const std::vector<Path>&, std::int64_t, ProgressSink*) {
            released.wait_for(std::chrono::seconds(20));
            return Counts{};
        },
        [](Counts result) { return probeCompletion(result); });
    ASSERT_TRUE(scanner.isScanning());
    const std::size_t entries = scanner.activity().size();

    const QFuture<void> second = runProbe(scanner, {"/second"});
    EXPECT_TRUE(second.isFinished());
    EXPECT_EQ(scanner.activity().size(), entries);
    EXPECT_EQ(scanner.selectedURLs(), std::vector<Path>{"/first"});

    release.set_value();
    ASSERT_TRUE(waitFor(first));
    EXPECT_EQ(scanner.activity().size(), entries + 1);
}

TEST(OperationFrame, FinishedRunLeavesIdleStateMetricsAndItsTwoEntries) {
    FileScanner scanner;
    ASSERT_TRUE(waitFor(runProbe(scanner, {"/data"}, Counts{.files = 40, .bytes = 1 << 20})));

    EXPECT_FALSE(scanner.isScanning());
    EXPECT_EQ(scanner.progress(), 1.0);
    EXPECT_TRUE(scanner.currentPhase().isEmpty());
    ASSERT_TRUE(scanner.latestMetrics().has_value());
    const OperationMetrics& m = *scanner.latestMetrics();
    EXPECT_EQ(m.operationName, "Probe");
    EXPECT_GE(m.elapsedSeconds, 0.001);
    EXPECT_EQ(m.filesExamined, 40);
    EXPECT_DOUBLE_EQ(m.filesPerSecond, 40 / m.elapsedSeconds);
    EXPECT_DOUBLE_EQ(m.gbPerSecond, (1 << 20) / 1073741824.0 / m.elapsedSeconds);

    ASSERT_EQ(scanner.activity().size(), 3U);
    EXPECT_EQ(scanner.activity()[0].title(), "Probe complete");
    EXPECT_EQ(scanner.activity()[0].detail(), "done in " + m.formattedElapsed());
    EXPECT_EQ(scanner.activity()[0].level(), Level::success);
    EXPECT_EQ(scanner.activity()[1].title(), "Probe started");
    EXPECT_EQ(scanner.activity()[1].level(), Level::info);
    EXPECT_EQ(scanner.activity()[2].title(), "Lightning engine ready");
}

TEST(OperationFrame, WarningsMakeTheCompletionEntryAWarning) {
    FileScanner scanner;
    ASSERT_TRUE(waitFor(runProbe(scanner, {"/data"}, Counts{.warnings = 2})));
    EXPECT_EQ(scanner.activity().front().level(), Level::warning);
    EXPECT_EQ(scanner.latestMetrics()->warningCount, 2);
}

TEST(OperationFrame, PublishesInTheFramesOrder) {
    FileScanner scanner;
    test::SignalLog log(scanner);
    const QFuture<void> future = runOperation(
        scanner, {"/data"}, probeTexts(), WorkerRule::metadataConcurrency,
        [](const std::vector<Path>&, std::int64_t, ProgressSink*) { return Counts{}; },
        [&scanner](Counts result) {
            // What a runner publishes comes after the running state is cleared and before the
            // metrics.
            EXPECT_FALSE(scanner.isScanning());
            scanner.setStats(ScanStats{.totalFiles = 1});
            return probeCompletion(result);
        });
    EXPECT_EQ(log.names(),
              (QStringList{"selectedURLs", "isScanning", "progress", "currentPhase", "activity"}));
    log.clear();
    ASSERT_TRUE(waitFor(future));
    EXPECT_EQ(log.names(), (QStringList{"progress", "isScanning", "currentPhase", "stats",
                                        "latestMetrics", "activity"}));
}

TEST(OperationFrame, EngineRunsOffTheInterfaceThreadWithTheStandardizedFolders) {
    FileScanner scanner;
    std::vector<Path> seenRoots;
    std::int64_t seenWorkers = 0;
    QThread* engineThread = nullptr;
    QThread* publishThread = nullptr;
    const QFuture<void> future = runOperation(
        scanner, {"/Users/a/Docs/../Pics", "/a//b/./c/", "/Users/a/Pics", "/plain/folder"},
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
    const std::vector<Path> standardized{"/Users/a/Pics", "/a/b/c", "/Users/a/Pics",
                                         "/plain/folder"};
    EXPECT_EQ(scanner.selectedURLs(), standardized);
    EXPECT_EQ(scanner.selectedPathList(),
              (QStringList{"/Users/a/Pics", "/a/b/c", "/Users/a/Pics", "/plain/folder"}));
    ASSERT_TRUE(waitFor(future));
    EXPECT_EQ(seenRoots, standardized);
    EXPECT_NE(engineThread, QThread::currentThread());
    EXPECT_EQ(publishThread, QThread::currentThread());

    const std::int64_t expected = LightningScheduler::shared().hashingConcurrency();
    EXPECT_EQ(seenWorkers, expected);
    EXPECT_EQ(scanner.activity()[1].detail(),
              "Probing with " + std::to_string(expected) + " workers.");
}

TEST(OperationFrame, WorkerRuleFollowsTheScheduler) {
    const struct {
        WorkerRule rule;
        std::int64_t (LightningScheduler::*count)() const;
    } cases[] = {{WorkerRule::metadataConcurrency, &LightningScheduler::metadataConcurrency},
                 {WorkerRule::hashingConcurrency, &LightningScheduler::hashingConcurrency}};
    LightningScheduler& scheduler = LightningScheduler::shared();
    for (const bool pressured : {false, true}) {
        for (const auto& c : cases) {
            scheduler.setMemoryPressured(pressured);
            FileScanner scanner;
            std::int64_t seen = 0;
            ASSERT_TRUE(waitFor(runOperation(
                scanner, {"/x"}, probeTexts(), c.rule,
                [&seen](const std::vector<Path>&, std::int64_t workers, ProgressSink*) {
                    seen = workers;
                    return Counts{};
                },
                [](Counts result) { return probeCompletion(result); })));
            EXPECT_EQ(seen, (scheduler.*c.count)()) << pressured;
        }
    }
    scheduler.setMemoryPressured(false);
}

TEST(OperationFrame, ElapsedTimeHasAFloorOfOneMillisecondAndRatesUseIt) {
    FileScanner scanner;
    OperationRun run;
    run.start = std::chrono::steady_clock::now();
    Counts counts{.files = 5, .bytes = 1073741824};
    // An engine that took no measurable time at all.
    FrameSteps::complete(scanner, run, run.start, probeCompletion(counts));
    ASSERT_TRUE(scanner.latestMetrics().has_value());
    const OperationMetrics& m = *scanner.latestMetrics();
    EXPECT_EQ(m.elapsedSeconds, 0.001);
    EXPECT_DOUBLE_EQ(m.filesPerSecond, 5000);
    EXPECT_DOUBLE_EQ(m.gbPerSecond, 1000);
    EXPECT_EQ(scanner.activity().front().detail(), "done in 0.00s");

    // Above the floor the measured time stands.
    FrameSteps::complete(scanner, run, run.start + std::chrono::milliseconds(250),
                         probeCompletion(counts));
    EXPECT_DOUBLE_EQ(scanner.latestMetrics()->elapsedSeconds, 0.25);
    EXPECT_DOUBLE_EQ(scanner.latestMetrics()->filesPerSecond, 20);
}

TEST(OperationFrame, TrivialEngineRunStaysAtOrAboveTheFloor) {
    FileScanner scanner;
    ASSERT_TRUE(waitFor(runProbe(scanner, {"/x"}, Counts{.files = 1})));
    EXPECT_GE(scanner.latestMetrics()->elapsedSeconds, 0.001);
}

TEST(OperationFrame, DestroyingTheScannerMidRunLetsTheEngineFinishAndDropsTheResult) {
    std::atomic<bool> engineFinished{false};
    bool published = false;
    QFuture<void> future;
    {
        FileScanner scanner;
        future = runOperation(
            scanner, {"/x"}, probeTexts(), WorkerRule::metadataConcurrency,
            [&engineFinished](const std::vector<Path>&, std::int64_t, ProgressSink*) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                engineFinished = true;
                return Counts{};
            },
            [&published](Counts result) {
                published = true;
                return probeCompletion(result);
            });
    }
    EXPECT_TRUE(engineFinished);
    QCoreApplication::processEvents();
    EXPECT_FALSE(published);
    EXPECT_TRUE(future.isFinished());
}

TEST(OperationFrame, ScanAndMergeScanAreTheirRunners) {
    test::TempTree tree;
    const Path folder = tree.folder("chosen");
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
        EXPECT_EQ(scanner.selectedURLs(), std::vector<Path>{folder});
    }
}

} // namespace
} // namespace nuvato

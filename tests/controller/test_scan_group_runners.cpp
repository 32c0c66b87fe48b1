// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/file_scanner.h"
#include "controller/frame_helpers.h"
#include "support/faulty_file_system.h"
#include "support/temp_tree.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace nuvato {
namespace {

using test::TempTree;
using test::waitFor;
using Level = ActivityItem::Level;

// Runs the organize and group operations of a FileScanner on real files in a temporary tree and
// checks what the scanner publishes afterwards. Each test builds its folders, starts a run, waits
// for the returned future and only then reads the scanner's state, because the results are not
// complete before that. The activity log is read newest first, so index 0 is the closing entry and
// index 1 the opening one. File names are sorted before comparison, which keeps the checks
// independent of the order in which files were discovered.
std::vector<std::string> sortedNames(const std::vector<ScannedFile>& files) {
    std::vector<std::string> names;
    for (const ScannedFile& file : files) {
        names.push_back(file.name());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// End state shared by successful runs: idle, progress full, no phase text left and metrics
// present. The ASSERT on the metrics guards the dereference below it, but a fatal failure leaves
// only this helper, not the calling test. The elapsed time must be at least 0.001 seconds even
// when the run itself was quicker.
void expectIdleAfterRun(const FileScanner& scanner) {
    EXPECT_FALSE(scanner.isScanning());
    EXPECT_EQ(scanner.progress(), 1.0);
    EXPECT_TRUE(scanner.currentPhase().isEmpty());
    ASSERT_TRUE(scanner.latestMetrics().has_value());
    EXPECT_GE(scanner.latestMetrics()->elapsedSeconds, 0.001);
}

TEST(ScanOrganizeRunner, PublishesCountersPreviewMetricsAndItsTwoEntries) {
    TempTree tree;
    tree.file("Inbox/notes.txt", "12345");
    tree.file("Inbox/photo.jpg", "123");
    tree.file("Inbox/Projects/plan.txt", "stays");
    FileScanner scanner;
    // This path is never created on disk. It only seeds a duplicate group from an imagined earlier
    // run, so that the empty check further down proves that organizing clears old groups.
    const ScannedFile stale(tree.path("stale.txt"), 1, test::fixtureTime(), NuvatoCategory::other);
    scanner.setDuplicateGroups({{stale, stale}});
    // Attached after the seeding above, so the order checked later is that of the run.
    test::SignalLog log(scanner);

    // The folder is handed over with a ".." in it. The run must reduce Inbox/Projects/.. to Inbox,
    // which the selectedFolders check below confirms.
    ASSERT_TRUE(waitFor(scanner.scanAndOrganize({tree.path("Inbox/Projects/..")})));

    expectIdleAfterRun(scanner);
    EXPECT_EQ(scanner.selectedFolders(), std::vector<Path>{tree.path("Inbox")});
    // Only the files directly in Inbox count: 5 + 3 = 8 bytes, one text file and one image.
    // Projects/plan.txt is in a subfolder and is left out.
    EXPECT_EQ(scanner.stats(), (ScanStats{.totalFiles = 2, .totalBytes = 8, .typeCount = 2}));
    EXPECT_EQ(sortedNames(scanner.files()), (std::vector<std::string>{"notes.txt", "photo.jpg"}));
    EXPECT_TRUE(scanner.duplicateGroups().empty());
    EXPECT_TRUE(tree.exists("Inbox/Nuvato Organized/Documents/notes.txt"));
    EXPECT_EQ(scanner.liveItemsExamined(), 2);
    // stats, files and duplicateGroups are published in that order, after the running state.
    const QStringList& fired = log.names();
    // Takes the last firing of each name, as a property may notify more than once in a run and its
    // final publication is the one whose order matters.
    const auto at = [&fired](const char* name) { return fired.lastIndexOf(name); };
    EXPECT_LT(at("isScanning"), at("stats"));
    EXPECT_LT(at("stats"), at("files"));
    EXPECT_LT(at("files"), at("duplicateGroups"));
    EXPECT_LT(at("duplicateGroups"), at("latestMetrics"));

    const OperationMetrics& metrics = *scanner.latestMetrics();
    EXPECT_EQ(metrics.operationName, "Scan & Organize");
    EXPECT_EQ(metrics.filesExamined, 2);
    EXPECT_EQ(metrics.foldersExamined, 1);
    EXPECT_EQ(metrics.filesMoved, 2);
    EXPECT_EQ(metrics.warningCount, 0);
    EXPECT_EQ(metrics.duplicatesDiscovered, 0);
    EXPECT_EQ(metrics.foldersGrouped, 0);
    EXPECT_EQ(metrics.spaceReclaimed, 0);
    // These two totals must agree with the stats above: 2 items and 8 bytes.
    EXPECT_EQ(test::itemsLookedAt(metrics), 2);
    EXPECT_EQ(test::bytesLookedAt(metrics), 8);

    const auto& activity = scanner.activity();
    // The two newest entries belong to this run. The size is asserted first because indexing past
    // the end would be undefined.
    ASSERT_GE(activity.size(), 3u);
    EXPECT_EQ(activity[0].title(), "Scan & Organize complete");
    // The time and rate come from the same metrics object, so the text can be compared exactly
    // although both differ from run to run.
    EXPECT_EQ(activity[0].detail(), "2 items examined, 2 organized in " +
                                        metrics.formattedElapsed() + " (" +
                                        metrics.formattedFilesPerSec() + ").");
    EXPECT_EQ(activity[0].level(), Level::success);
    EXPECT_EQ(activity[1].title(), "Scan & Organize started");
    // The worker count follows the machine's load, which may change between the run and this
    // line: any positive count is right.
    const std::string started = activity[1].detail();
    const std::string before = "Lightning discovery and categorization with ";
    const std::string after = " workers.";
    // Both ends must match before the count is cut out, since the length below is an unsigned
    // subtraction. For "... with 8 workers." what remains between them is "8".
    ASSERT_TRUE(started.starts_with(before) && started.ends_with(after)) << started;
    const std::string count =
        started.substr(before.size(), started.size() - before.size() - after.size());
    // Accepts "8" or "12" and rejects "0", "08" and "8x". The empty test comes first because
    // front() needs a character and all_of is true for an empty range.
    EXPECT_TRUE(
        !count.empty() && count.front() != '0' &&
        std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }))
        << started;
    EXPECT_EQ(activity[1].level(), Level::info);
}

// A refused folder does not stop the run: the other one is still organized and the run ends
// normally.
TEST(ScanOrganizeRunner, WarningsEndInAWarningEntry) {
    TempTree tree;
    tree.file("Inbox/notes.txt", "x");
    FileScanner scanner;

    // "/" is a protected place: refused by the engine, with a warning.
    ASSERT_TRUE(waitFor(scanner.scanAndOrganize({"/", tree.path("Inbox")})));

    expectIdleAfterRun(scanner);
    EXPECT_EQ(scanner.latestMetrics()->warningCount, 1);
    // Two folders were given but one is counted, as the refused one is not examined.
    EXPECT_EQ(scanner.latestMetrics()->foldersExamined, 1);
    EXPECT_EQ(scanner.activity()[0].title(), "Scan & Organize complete");
    // The title stays "complete"; only the level tells a run with warnings from one without.
    EXPECT_EQ(scanner.activity()[0].level(), Level::warning);
}

// Grouping publishes its file list and metrics like organizing does, but leaves the stats and
// duplicate groups of an earlier operation as they were.
TEST(GroupRunner, PublishesPreviewMetricsAndItsTwoEntriesAndLeavesStatsAlone) {
    TempTree tree;
    tree.file("Inbox/IMG_0001.jpg", "12");
    tree.file("Inbox/IMG_0002.jpg", "34");
    tree.file("Inbox/budget.xlsx", "5");
    FileScanner scanner;
    // Values that this tree of three files could not produce, so any overwriting by the run would
    // show.
    const ScanStats earlier{.totalFiles = 7, .duplicateFiles = 3};
    scanner.setStats(earlier);
    const ScannedFile stale(tree.path("stale.txt"), 1, test::fixtureTime(), NuvatoCategory::other);
    scanner.setDuplicateGroups({{stale, stale}});

    ASSERT_TRUE(waitFor(scanner.groupFiles({tree.path("Inbox")})));

    expectIdleAfterRun(scanner);
    EXPECT_EQ(scanner.selectedFolders(), std::vector<Path>{tree.path("Inbox")});
    EXPECT_EQ(scanner.stats(), earlier);
    // The seeded group survives here, whereas scanAndOrganize empties the list.
    EXPECT_EQ(scanner.duplicateGroups().size(), 1u);
    EXPECT_EQ(sortedNames(scanner.files()),
              (std::vector<std::string>{"IMG_0001.jpg", "IMG_0002.jpg", "budget.xlsx"}));
    // IMG_0001 and IMG_0002 differ only in their number, so they share the family folder Img below
    // Photos.
    EXPECT_TRUE(tree.exists("Inbox/Nuvato Organized/Photos/Img/IMG_0002.jpg"));
    EXPECT_EQ(scanner.liveItemsExamined(), 3);

    const OperationMetrics& metrics = *scanner.latestMetrics();
    EXPECT_EQ(metrics.operationName, "Group");
    EXPECT_EQ(metrics.filesExamined, 3);
    EXPECT_EQ(metrics.foldersExamined, 1);
    EXPECT_EQ(metrics.filesMoved, 3);
    // The two images make up the one family. budget.xlsx is moved too, which gives three moves,
    // but it adds no family.
    EXPECT_EQ(metrics.foldersGrouped, 1);
    EXPECT_EQ(metrics.duplicatesDiscovered, 0);
    EXPECT_EQ(metrics.duplicatesTrashed, 0);
    EXPECT_EQ(metrics.appBuildsRemoved, 0);
    EXPECT_EQ(metrics.spaceReclaimed, 0);
    EXPECT_EQ(metrics.warningCount, 0);
    // 2 + 2 + 1 bytes.
    EXPECT_EQ(test::bytesLookedAt(metrics), 5);

    const auto& activity = scanner.activity();
    ASSERT_GE(activity.size(), 3u);
    EXPECT_EQ(activity[0].title(), "Group complete");
    EXPECT_EQ(activity[0].detail(),
              "3 items grouped across 1 family folders in " + metrics.formattedElapsed() + ".");
    EXPECT_EQ(activity[0].level(), Level::success);
    EXPECT_EQ(activity[1].title(), "Group started");
    EXPECT_EQ(activity[1].detail(), "Intelligently grouping by type and normalized name families.");
    EXPECT_EQ(activity[1].level(), Level::info);
}

TEST(GroupRunner, WarningsEndInAWarningEntry) {
    TempTree tree;
    tree.file("Inbox/notes.txt", "x");
    FileScanner scanner;

    // The protected folder comes second here and first in the organize test, so between them the
    // tests cover a refusal before and after a usable folder.
    ASSERT_TRUE(waitFor(scanner.groupFiles({tree.path("Inbox"), "/usr"})));

    expectIdleAfterRun(scanner);
    EXPECT_EQ(scanner.latestMetrics()->warningCount, 1);
    EXPECT_EQ(scanner.activity()[0].title(), "Group complete");
    EXPECT_EQ(scanner.activity()[0].level(), Level::warning);
}

// The runners hand an engine's failures on: the report keeps each one and the completion entry
// names it with its reason.
TEST(ScanAndGroupRunners, AFailedMoveIsNamedWithItsReason) {
    using Runner = QFuture<void> (FileScanner::*)(const std::vector<Path>&);
    // Both runners have the same signature, so one loop can drive them through a member pointer.
    // The name is only used to label failures.
    const std::pair<const char*, Runner> runners[] = {{"scan", &FileScanner::scanAndOrganize},
                                                      {"group", &FileScanner::groupFiles}};
    for (const auto& [name, runner] : runners) {
        SCOPED_TRACE(name);
        TempTree tree;
        tree.file("Inbox/notes.txt", "x");
        tree.file("Inbox/song.mp3", "y");
        test::FaultyFileSystem fs;
        // The fault is tied to one path. Moving song.mp3 is unaffected, so exactly one failure is
        // expected.
        fs.failOn(test::FaultyFileSystem::Op::moveItem, tree.path("Inbox/notes.txt"),
                  std::errc::no_space_on_device);
        // fs is declared before the scanner and is therefore destroyed after it.
        FileScanner scanner(fs);

        // The inner parentheses are required: a call binds tighter than the .* operator.
        ASSERT_TRUE(waitFor((scanner.*runner)({tree.path("Inbox")})));

        ASSERT_TRUE(scanner.latestReport().has_value());
        const auto& failures = scanner.latestReport()->failures;
        ASSERT_EQ(failures.size(), 1U);
        EXPECT_EQ(failures[0].path, tree.path("Inbox/notes.txt"));
        EXPECT_EQ(failures[0].reason, std::make_error_code(std::errc::no_space_on_device));
        const ActivityItem& entry = scanner.activity().front();
        EXPECT_EQ(entry.level(), Level::warning);
        // The expected text is the summary, then on a new line the path, the action in parentheses
        // and the system's message for the error code.
        EXPECT_EQ(entry.detail(), scanner.latestReport()->summary + "\n" +
                                      tree.path("Inbox/notes.txt").native() + " (" +
                                      failures[0].action + "): " + failures[0].reason.message());
    }
}

// With nothing selected no run begins, yet the call still returns a future that finishes, so
// callers can wait on it as usual.
TEST(ScanAndGroupRunners, EmptySelectionLogsTheirOwnWarning) {
    const struct {
        const char* title;
        const char* detail;
        std::function<QFuture<void>(FileScanner&)> call;
    } cases[] = {
        {"Scan & Organize", "Please select a folder to organize.",
         [](FileScanner& s) { return s.scanAndOrganize(std::vector<Path>{}); }},
        {"Group", "Please select a folder to group.",
         [](FileScanner& s) { return s.groupFiles(std::vector<Path>{}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        FileScanner scanner;
        ASSERT_TRUE(waitFor(c.call(scanner)));
        // An exact count, so an additional started or complete entry would fail here.
        ASSERT_EQ(scanner.activity().size(), 2u);
        EXPECT_EQ(scanner.activity()[0].title(), c.title);
        EXPECT_EQ(scanner.activity()[0].detail(), c.detail);
        EXPECT_EQ(scanner.activity()[0].level(), Level::warning);
        // No run took place, so there is nothing to measure.
        EXPECT_FALSE(scanner.latestMetrics().has_value());
    }
}

} // namespace
} // namespace nuvato

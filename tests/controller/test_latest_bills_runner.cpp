// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/file_scanner.h"
#include "controller/frame_helpers.h"
#include "support/faulty_file_system.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

namespace nuvato {
namespace {

using test::fixtureTime;
using test::TempTree;
using test::waitFor;
using Level = ActivityItem::Level;

// Runs the bill clean-up through FileScanner, once on a real temporary tree and once with a file
// system that refuses to walk one folder. Both tests wait for the future and then read the metrics
// and the log, whose newest entry is at index 0. The scanner is filled with stats, files and
// groups beforehand, which shows that a run replaces the metrics record and leaves those alone.
TEST(LatestBillsRunner, PublishesOnlyTheRecordAndItsTwoEntries) {
    TempTree tree;
    // Three bills cover two periods: March has two revisions and April has one. notes.txt is there
    // to be ignored.
    tree.sizedFile("Bills/Electricity Bill March 2024.pdf", 1000, 1, fixtureTime(0));
    tree.sizedFile("Bills/Electricity Bill March 2024 (1).pdf", 1500, 2, fixtureTime(3600));
    tree.sizedFile("Bills/Electricity Bill April 2024.pdf", 500, 3, fixtureTime(0));
    tree.sizedFile("Bills/notes.txt", 10, 4);
    FileScanner scanner;
    const ScanStats earlier{.totalFiles = 7, .duplicateFiles = 3};
    scanner.setStats(earlier);
    const ScannedFile shown(tree.path("shown.txt"), 1, fixtureTime(), NuvatoCategory::other);
    scanner.setFiles({shown});
    scanner.setDuplicateGroups({{shown, shown}});
    // Taken after the setters, so the difference at the end is due to the run alone.
    const std::size_t entriesBefore = scanner.activity().size();

    ASSERT_TRUE(waitFor(scanner.organizeLatestBills({tree.path("Bills")})));

    EXPECT_FALSE(scanner.isScanning());
    EXPECT_EQ(scanner.progress(), 1.0);
    EXPECT_TRUE(scanner.currentPhase().isEmpty());
    // Nothing but the record is published.
    EXPECT_EQ(scanner.stats(), earlier);
    ASSERT_EQ(scanner.files().size(), 1u);
    EXPECT_EQ(scanner.files()[0], shown);
    EXPECT_EQ(scanner.duplicateGroups().size(), 1u);

    // The "(1)" file goes although it has the later time and the larger size, so neither of these
    // decides against the plain name.
    EXPECT_EQ(tree.trashedNames(), std::vector<std::string>{"Electricity Bill March 2024 (1).pdf"});
    EXPECT_TRUE(tree.exists("Bills/Electricity Bill March 2024.pdf"));

    ASSERT_TRUE(scanner.latestMetrics().has_value());
    const OperationMetrics& metrics = *scanner.latestMetrics();
    EXPECT_EQ(metrics.operationName, "Latest Bills");
    EXPECT_EQ(metrics.filesExamined, 3);
    EXPECT_EQ(metrics.foldersExamined, 0);
    EXPECT_EQ(metrics.filesMoved, 0);
    EXPECT_EQ(metrics.duplicatesDiscovered, 1);
    EXPECT_EQ(metrics.duplicatesTrashed, 1);
    // Holds the number of billing periods here, March and April; no file is moved into a folder.
    EXPECT_EQ(metrics.foldersGrouped, 2);
    EXPECT_EQ(metrics.appBuildsRemoved, 0);
    EXPECT_EQ(metrics.spaceReclaimed, 1500);
    EXPECT_EQ(metrics.warningCount, 0);
    // 1000 + 1500 + 500 for the three bills; the 10 bytes of notes.txt are not counted.
    EXPECT_EQ(test::bytesLookedAt(metrics), 3000);

    const auto& activity = scanner.activity();
    ASSERT_EQ(activity.size(), entriesBefore + 2);
    EXPECT_EQ(activity[0].title(), "Latest Bills complete");
    EXPECT_EQ(activity[0].detail(), "2 distinct billing periods preserved. 1 obsolete revisions "
                                    "moved to Trash (" +
                                        metrics.formattedReclaimed() + " reclaimed) in " +
                                        metrics.formattedElapsed() + ".");
    EXPECT_EQ(activity[0].level(), Level::success);
    EXPECT_EQ(activity[1].title(), "Latest Bills started");
    EXPECT_EQ(activity[1].detail(),
              "Preserving all distinct billing periods and moving obsolete revisions to Trash.");
    EXPECT_EQ(activity[1].level(), Level::info);
}

TEST(LatestBillsRunner, AWarningEndsInAWarningEntry) {
    TempTree tree;
    tree.sizedFile("Bills/rent 2023.pdf", 10, 1);
    const Path unreadable = tree.folder("Unreadable");
    test::FaultyFileSystem fs;
    // The failure is injected for this one folder, so the test also works as root, whom permission
    // bits would not stop.
    fs.failOn(test::FaultyFileSystem::Op::walk, unreadable, std::errc::permission_denied);
    FileScanner scanner(fs);

    ASSERT_TRUE(waitFor(scanner.organizeLatestBills({tree.path("Bills"), unreadable})));

    ASSERT_TRUE(scanner.latestMetrics().has_value());
    EXPECT_EQ(scanner.latestMetrics()->warningCount, 1);
    // The bill in the readable folder is still examined: one failed walk does not end the run.
    EXPECT_EQ(scanner.latestMetrics()->filesExamined, 1);
    EXPECT_EQ(scanner.activity()[0].title(), "Latest Bills complete");
    // The title stays the same as after a clean run, so the level is what marks the warning.
    EXPECT_EQ(scanner.activity()[0].level(), Level::warning);
}

} // namespace
} // namespace nuvato

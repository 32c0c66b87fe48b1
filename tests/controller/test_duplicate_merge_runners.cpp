// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/file_scanner.h"
#include "controller/frame_helpers.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

namespace nuvato {
namespace {

using test::fixtureTime;
using test::TempTree;
using test::waitFor;
using Level = ActivityItem::Level;

// Runs duplicate deletion and merging through FileScanner on real temporary trees, then checks the
// files left on disk and what the scanner publishes. waitFor keeps the event loop turning until
// the future has finished, and results are read only after that, because the last step of a run
// happens on this thread. Deletion rewrites the two duplicate counters in the stats, while a merge
// leaves the stats as they were.
TEST(DeleteDuplicatesRunner, PublishesDuplicateCountersMetricsAndItsTwoEntries) {
    TempTree tree;
    // Size and content number together decide equality: new.txt and old.txt share 3000 and 7, so
    // they are exact copies, and the later time makes new.txt the one to keep.
    tree.sizedFile("Inbox/new.txt", 3000, 7, fixtureTime(20));
    tree.sizedFile("Inbox/old.txt", 3000, 7, fixtureTime(10));
    tree.sizedFile("Inbox/other.txt", 1000, 8, fixtureTime(10));
    FileScanner scanner;
    // These values don't match the tree, so a run that recounted totals or types would be noticed.
    const ScanStats earlier{.totalFiles = 9, .totalBytes = 99, .typeCount = 2};
    scanner.setStats(earlier);
    // Created after setStats, so that only signals from the run are recorded.
    test::SignalLog log(scanner);

    ASSERT_TRUE(waitFor(scanner.deleteDuplicates({tree.path("Inbox")})));

    EXPECT_FALSE(scanner.isScanning());
    EXPECT_EQ(scanner.progress(), 1.0);
    EXPECT_EQ(scanner.stats(), (ScanStats{.totalFiles = 9,
                                          .totalBytes = 99,
                                          .duplicateFiles = 1,
                                          .duplicateBytes = 3000,
                                          .typeCount = 2}));
    EXPECT_EQ(log.names().count("stats"), 2); // duplicateFiles, then duplicateBytes
    EXPECT_FALSE(tree.exists("Inbox/old.txt"));
    EXPECT_TRUE(tree.exists("Inbox/new.txt"));
    EXPECT_EQ(scanner.liveItemsExamined(), 3);

    ASSERT_TRUE(scanner.latestMetrics());
    const OperationMetrics& m = *scanner.latestMetrics();
    EXPECT_EQ(m.operationName, "Delete Duplicates");
    EXPECT_EQ(m.filesExamined, 3);
    EXPECT_EQ(m.foldersExamined, 1);
    // Counts the extra copies and not the members of a group: two equal files make 1 duplicate.
    EXPECT_EQ(m.duplicatesDiscovered, 1);
    EXPECT_EQ(m.duplicatesTrashed, 1);
    EXPECT_EQ(m.spaceReclaimed, 3000);
    EXPECT_EQ(m.filesMoved, 0);
    EXPECT_EQ(m.foldersGrouped, 0);
    EXPECT_EQ(m.appBuildsRemoved, 0);
    EXPECT_EQ(m.warningCount, 0);
    // All three files count towards the rate, 3000 + 3000 + 1000, including the one without a
    // copy.
    EXPECT_EQ(test::bytesLookedAt(m), 7000);

    const auto& activity = scanner.activity();
    ASSERT_GE(activity.size(), 3u);
    // The newest entry comes first, so the completion sits at index 0 and the start at index 1.
    EXPECT_EQ(activity[0].title(), "Delete Duplicates complete");
    EXPECT_EQ(activity[0].detail(), "1 duplicates found, 1 moved to Trash, 1 kept. " +
                                        m.formattedReclaimed() + " reclaimed in " +
                                        m.formattedElapsed() + ".");
    EXPECT_EQ(activity[0].level(), Level::success);
    EXPECT_EQ(activity[1].title(), "Delete Duplicates started");
    EXPECT_EQ(activity[1].detail(),
              "Exact content duplicate discovery; older copies will be moved to Trash.");

    // A refused root is a warning, and the completion entry says so.
    ASSERT_TRUE(waitFor(scanner.deleteDuplicates({"/usr"})));
    EXPECT_EQ(scanner.latestMetrics()->warningCount, 1);
    EXPECT_EQ(scanner.activity()[0].level(), Level::warning);
    // The counter holds the result of the latest run and is no running sum: the 1 from the first
    // run goes back to 0.
    EXPECT_EQ(scanner.stats().duplicateFiles, 0);
}

TEST(MergeRunner, PublishesOnlyMetricsAndItsTwoEntries) {
    TempTree tree;
    tree.sizedFile("Inbox/A/a.txt", 4000, 1);
    // Set after the file is written, because creating a file inside a folder updates the folder's
    // own modification time. A gets the later time, so B is the copy that goes.
    tree.setModified("Inbox/A", fixtureTime(20));
    tree.sizedFile("Inbox/B/a.txt", 4000, 1);
    tree.setModified("Inbox/B", fixtureTime(10));
    // This pair lies outside the equal folders A and B, which leaves it to the file stage. The
    // older copy in C is removed.
    tree.sizedFile("Inbox/loose.txt", 500, 2, fixtureTime(20));
    tree.sizedFile("Inbox/C/loose copy.txt", 500, 2, fixtureTime(10));
    FileScanner scanner;
    // duplicateFiles is preset to 1 to show that a merge, which also finds duplicates, does not
    // write this counter.
    const ScanStats earlier{.totalFiles = 4, .duplicateFiles = 1};
    scanner.setStats(earlier);

    ASSERT_TRUE(waitFor(scanner.mergeScan({tree.path("Inbox")})));

    EXPECT_FALSE(scanner.isScanning());
    EXPECT_EQ(scanner.stats(), earlier);
    EXPECT_FALSE(tree.exists("Inbox/B"));
    EXPECT_FALSE(tree.exists("Inbox/C/loose copy.txt"));

    ASSERT_TRUE(scanner.latestMetrics());
    const OperationMetrics& m = *scanner.latestMetrics();
    EXPECT_EQ(m.operationName, "Merge");
    EXPECT_EQ(m.filesExamined, 3); // after the folder stage: A/a.txt, C/loose copy.txt, loose.txt
    EXPECT_EQ(m.foldersExamined, 3);
    EXPECT_EQ(m.duplicatesDiscovered, 1 + 2);
    // One folder (B) and one file (loose copy.txt), which the completion entry lists separately.
    EXPECT_EQ(m.duplicatesTrashed, 1 + 1);
    EXPECT_EQ(m.foldersGrouped, 1);
    EXPECT_EQ(m.appBuildsRemoved, 0);
    // 4000 bytes from folder B plus 500 from the loose copy.
    EXPECT_EQ(m.spaceReclaimed, 4500);
    EXPECT_EQ(m.warningCount, 0);

    const auto& activity = scanner.activity();
    ASSERT_GE(activity.size(), 3u);
    EXPECT_EQ(activity[0].title(), "Merge complete");
    EXPECT_EQ(activity[0].detail(), "1 files, 1 folders, 0 old app builds merged to Trash. " +
                                        m.formattedReclaimed() + " reclaimed in " +
                                        m.formattedElapsed() + ".");
    EXPECT_EQ(activity[0].level(), Level::success);
    EXPECT_EQ(activity[1].title(), "Merge started");
    EXPECT_EQ(activity[1].detail(),
              "Merging exact duplicate files, duplicate folders, and application builds.");
}

} // namespace
} // namespace nuvato

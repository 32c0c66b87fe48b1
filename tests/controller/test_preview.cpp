// SPDX-License-Identifier: GPL-3.0-or-later
// Previews run in the operation frame, change nothing on disk, publish the plan for review, and
// applying it afterwards does what the ticks say.

#include "controller/file_scanner.h"
#include "controller/frame_helpers.h"
#include "controller/operations.h"
#include "core/plan/planning_file_system.h"
#include "support/fixture_trees.h"
#include "support/temp_tree.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace nuvato {
namespace {

using test::fixtureTime;
using test::TempTree;
using test::waitFor;
using Level = ActivityItem::Level;

// Follows a plan from the preview that makes it to the apply that carries it out. A preview call
// returns a future; once it has finished, the steps stand in the scanner's PlanModel, where ticks
// can be changed before applyPlan reads them. Results are checked on the temporary tree, in the
// activity list, which has its newest entry at index 0, and in the latest metrics. The row lookup
// goes by source path, so tests need not assume an order of rows, and gives -1 when no row
// matches.
int rowOf(const PlanModel& model, const Path& source) {
    for (int row = 0; row < model.count(); ++row) {
        if (model.data(model.index(row), PlanModel::SourceRole).toString() ==
            QString::fromStdString(source.native())) {
            return row;
        }
    }
    return -1;
}

TEST(Preview, EveryOperationOfTheCatalogueHasOne) {
    // The equality works both ways: an operation that touches the disk must have a preview, and
    // one that does not must have none.
    for (const Operation& operation : operations()) {
        EXPECT_EQ(operation.preview != nullptr, operation.touchesDisk) << operation.commandName;
    }
}

TEST(Preview, ChangesNothingAndPublishesThePlanWithItsOwnTexts) {
    TempTree tree;
    test::writeTwoDuplicateGroups(tree);
    FileScanner scanner;
    // Attached before the preview starts, so the model's signals are checked while the plan is
    // being put in; Fatal mode aborts on the first inconsistency.
    QAbstractItemModelTester tester(scanner.planModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy phases(&scanner, &FileScanner::currentPhaseChanged);

    ASSERT_TRUE(waitFor(scanner.previewDeleteDuplicates({tree.path("Inbox")})));

    // Five duplicates in two groups and one unrelated file: the whole folder is still there.
    EXPECT_EQ(tree.names("Inbox").size(), 6U);
    EXPECT_TRUE(tree.trashedNames().empty());
    EXPECT_FALSE(scanner.isScanning());
    EXPECT_EQ(scanner.activity()[1].title(), "Delete Duplicates preview started");
    EXPECT_EQ(scanner.activity()[0].title(), "Delete Duplicates preview ready");
    // Two copies of 3000 bytes and one of 500 make 6500 bytes, which the text rounds to 7 KB.
    EXPECT_EQ(scanner.activity()[0].detail(),
              "Preview: 3 duplicates (7 KB) would go to the Trash, 2 kept.");
    EXPECT_EQ(scanner.activity()[0].level(), Level::success);
    ASSERT_TRUE(scanner.latestMetrics());
    EXPECT_EQ(scanner.latestMetrics()->operationName, "Delete Duplicates preview");
    // Three steps are ticked in the plan, yet nothing has been trashed, so both the metrics and
    // the running statistics stay at 0.
    EXPECT_EQ(scanner.latestMetrics()->duplicatesTrashed, 0);
    EXPECT_EQ(scanner.stats().duplicateFiles, 0);

    const PlanModel& plan = *scanner.planModel();
    EXPECT_EQ(plan.plan().operation, "delete-duplicates");
    EXPECT_EQ(plan.checkedCount(), 3);
    // Rows of one reason stand together.
    QStringList reasons;
    // Only a change of reason adds to the list, and a reason that is already in it has come back
    // after another one. Rows A, A, B, A would fail at the fourth. The empty check comes first
    // because back() needs an element.
    for (int row = 0; row < plan.count(); ++row) {
        const QString reason = plan.data(plan.index(row), PlanModel::ReasonRole).toString();
        if (reasons.isEmpty() || reasons.back() != reason) {
            EXPECT_FALSE(reasons.contains(reason)) << reason.toStdString();
            reasons.push_back(reason);
        }
    }
}

// A group of three as Delete Duplicates plans it: the newest kept (unticked), two going.
Plan groupOfThree(TempTree& tree) {
    // Calls on the planning file system are recorded as steps and leave the real files alone, so
    // the plan can be built by hand without running a preview.
    PlanningFileSystem planning;
    const Path kept = tree.path("Inbox/new.txt");
    // The three steps share one note, which is what makes them members of the same group.
    const StepNote note{"duplicate of Inbox/new.txt", "3000:abc", kept};
    planning.keepItem(kept, note);
    EXPECT_FALSE(planning.trashItem(tree.path("Inbox/old.txt"), note));
    EXPECT_FALSE(planning.trashItem(tree.path("Inbox/older.txt"), note));
    return makePlan("delete-duplicates", {tree.path("Inbox")}, planning.steps());
}

TEST(Preview, NeverAllMembersOfAGroupTickedAndApplyFollowsTheTicks) {
    TempTree tree;
    test::writeTwoDuplicateGroups(tree);
    FileScanner scanner;
    PlanModel& plan = *scanner.planModel();
    QAbstractItemModelTester tester(&plan, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The plan holds just this group; the second group on disk is not in it and so is out of reach
    // of the apply below. The paths must name real files, because applyPlan acts on them.
    plan.replace(groupOfThree(tree));
    const int kept = rowOf(plan, tree.path("Inbox/new.txt"));
    const int old = rowOf(plan, tree.path("Inbox/old.txt"));
    const int older = rowOf(plan, tree.path("Inbox/older.txt"));
    ASSERT_GE(kept, 0);
    ASSERT_GE(old, 0);
    // A tick means the file goes to the Trash, so the kept copy starts without one.
    EXPECT_FALSE(plan.data(plan.index(kept), PlanModel::CheckedRole).toBool());
    EXPECT_TRUE(plan.data(plan.index(kept), PlanModel::KeptRole).toBool());
    EXPECT_FALSE(plan.data(plan.index(old), PlanModel::KeptRole).toBool());
    QSignalSpy ticks(&plan, &PlanModel::checkedCountChanged);

    // Ticking the kept copy too would leave none: refused until another is unticked.
    EXPECT_FALSE(plan.setData(plan.index(kept), true, PlanModel::CheckedRole));
    // The ticked count goes from 2 to 1 here and back to 2 with the kept copy. Ticking old.txt
    // again would make it 3 of 3, so that is refused.
    EXPECT_TRUE(plan.setChecked(old, false));
    EXPECT_TRUE(plan.setData(plan.index(kept), true, PlanModel::CheckedRole));
    EXPECT_FALSE(plan.setChecked(old, true));
    // Two changes were accepted and two refused; a refusal sends no signal.
    EXPECT_EQ(ticks.count(), 2);
    EXPECT_EQ(plan.checkedCount(), 2);

    ASSERT_TRUE(waitFor(scanner.applyPlan()));
    EXPECT_FALSE(tree.exists("Inbox/new.txt"));
    EXPECT_FALSE(tree.exists("Inbox/older.txt"));
    EXPECT_TRUE(tree.exists("Inbox/old.txt"));
    EXPECT_EQ(tree.trashedNames().size(), 2U);
    EXPECT_EQ(scanner.activity()[0].title(), "Delete Duplicates plan applied");
    EXPECT_EQ(scanner.activity()[0].level(), Level::success);
    ASSERT_TRUE(scanner.latestApply());
    EXPECT_EQ(scanner.latestApply()->itemsTrashed, 2);
    EXPECT_EQ(scanner.stats().duplicateFiles, 2);
    ASSERT_TRUE(scanner.latestMetrics());
    EXPECT_EQ(scanner.latestMetrics()->duplicatesTrashed, 2);
    // The two trashed files, new.txt and older.txt, have 3000 bytes each.
    EXPECT_EQ(scanner.latestMetrics()->spaceReclaimed, 6000);
    EXPECT_GE(older, 0);
}

TEST(Preview, AStepTheDiskNoLongerAllowsIsSkippedAndTheEntryWarns) {
    TempTree tree;
    tree.file("Loose/a.txt", "a");
    tree.file("Loose/b.pdf", "b");
    FileScanner scanner;
    ASSERT_TRUE(waitFor(scanner.previewScanAndOrganize({tree.path("Loose")})));
    EXPECT_EQ(scanner.activity()[0].detail(),
              "Preview: 2 items would move into 1 category folders.");
    EXPECT_FALSE(tree.exists("Loose/Nuvato Organized"));
    // Rewriting the file after the preview takes it from 1 byte to 7, so it no longer matches what
    // was planned.
    tree.file("Loose/b.pdf", "changed");

    ASSERT_TRUE(waitFor(scanner.applyPlan()));
    // One skipped step does not stop the others: a.txt is still moved, and the apply ends as a
    // warning.
    EXPECT_TRUE(tree.exists("Loose/Nuvato Organized/Documents/a.txt"));
    EXPECT_TRUE(tree.exists("Loose/b.pdf"));
    EXPECT_EQ(scanner.activity()[0].level(), Level::warning);
    EXPECT_NE(scanner.activity()[0].detail().find("1 skipped"), std::string::npos)
        << scanner.activity()[0].detail();
    ASSERT_TRUE(scanner.latestMetrics());
    // Of two planned moves one was done and one skipped, and the skipped one counts as a warning.
    EXPECT_EQ(scanner.latestMetrics()->filesMoved, 1);
    EXPECT_EQ(scanner.latestMetrics()->warningCount, 1);
}

TEST(Preview, OnePreviewOrOperationAtATime) {
    TempTree tree;
    test::writeTwoDuplicateGroups(tree);
    FileScanner scanner;
    const QFuture<void> first = scanner.previewDeleteDuplicates({tree.path("Inbox")});
    // Counted once the first preview has started, so that an entry written by either refused call
    // would show.
    const std::size_t entries = scanner.activity().size();
    const QFuture<void> second = scanner.previewMergeFiles({tree.path("Inbox")});
    const QFuture<void> run = scanner.deleteDuplicates({tree.path("Inbox")});
    // A refused call hands back a future that is already finished, so a caller waiting on it does
    // not hang.
    EXPECT_TRUE(second.isFinished());
    EXPECT_TRUE(run.isFinished());
    EXPECT_EQ(scanner.activity().size(), entries);
    ASSERT_TRUE(waitFor(first));
    // Checked only after the first preview has ended: the refused delete must not have been queued
    // to run later.
    EXPECT_EQ(tree.names("Inbox").size(), 6U);
}

} // namespace
} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
// The Review and Duplicates pages' models over a preview's plan: sections by reason with their
// ticks and totals, the kept member of a group chosen anew, and Apply doing exactly what the ticks
// say.

#include "controller/duplicate_groups_model.h"
#include "controller/file_scanner.h"
#include "controller/frame_helpers.h"
#include "controller/path_urls.h"
#include "controller/review_model.h"
#include "support/fixture_trees.h"
#include "support/temp_tree.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>
#include <chrono>
#include <gtest/gtest.h>

namespace nuvato {
namespace {

using test::fixtureTime;
using test::TempTree;
using test::waitFor;
using test::waitUntil;
using Tester = QAbstractItemModelTester;

// Drives the two page models over the scanner's plan, from preview through changed ticks to apply,
// and compares their rows with the files left on disk. Both models work on the same PlanModel, so
// a choice made through either is what the apply carries out. Roles are looked up by name, as a
// QML view does it; a name the model lacks would give key 0, which is Qt::DisplayRole, and no
// error. The duplicates model can also show the groups of a finished run, read from its journal,
// and then offers no choices.
QVariant roleOf(const QAbstractItemModel& model, int row, const char* name) {
    const QHash<int, QByteArray> roles = model.roleNames();
    return model.data(model.index(row, 0), roles.key(name));
}

// The row of the step whose item is called `name`.
int stepRow(const ReviewModel& review, const QString& name) {
    // Headings are rows too, so the kind is checked along with the name. File names must be unique
    // in the plan, as the first match wins. Tests look the row up anew for each use, because
    // folding a section shifts the rows; steps in a folded section have no row and give -1.
    for (int row = 0; row < review.rowCount(); ++row) {
        if (roleOf(review, row, "kind") == QStringLiteral("step") &&
            roleOf(review, row, "name") == name) {
            return row;
        }
    }
    return -1;
}

// A heading is directly followed by its steps: with three steps at row r, rows r + 1 to r + 3 are
// searched. The section must be unfolded, or those rows would belong to the next one. Without a
// kept step the result is an empty string.
QString keptName(const ReviewModel& review, int headingRow) {
    const int steps = roleOf(review, headingRow, "stepCount").toInt();
    for (int row = headingRow + 1; row <= headingRow + steps; ++row) {
        if (roleOf(review, row, "kept").toBool()) {
            return roleOf(review, row, "name").toString();
        }
    }
    return {};
}

TEST(ReviewModel, ADuplicatesPreviewShowsItsGroupsWithTicksAndTotals) {
    TempTree tree;
    test::writeTwoDuplicateGroups(tree);
    FileScanner scanner;
    ReviewModel review(scanner);
    Tester tester(&review, Tester::FailureReportingMode::Fatal);
    ASSERT_TRUE(waitFor(scanner.previewDeleteDuplicates({tree.path("Inbox")})));

    EXPECT_TRUE(review.hasPlan());
    EXPECT_EQ(review.operationTitle(), QStringLiteral("Delete Duplicates"));
    EXPECT_EQ(review.sectionCount(), 2);
    EXPECT_EQ(review.itemCount(), 5);
    // One member of each group is kept, so 2 of 3 and 1 of 2 are ticked: 6000 + 500 bytes.
    EXPECT_EQ(review.checkedItemCount(), 3);
    EXPECT_EQ(review.checkedBytes(), 6500);
    // Two headings and five steps, as sections start unfolded.
    ASSERT_EQ(review.rowCount(), 7);
    // Sections are found by their reason, so the test does not depend on which group comes first.
    const int big = review.sectionRow(QStringLiteral("duplicate of Inbox/new.txt"));
    ASSERT_GE(big, 0);
    EXPECT_EQ(roleOf(review, big, "kind"), QStringLiteral("section"));
    EXPECT_TRUE(roleOf(review, big, "isGroup").toBool());
    EXPECT_EQ(roleOf(review, big, "stepCount"), 3);
    EXPECT_EQ(roleOf(review, big, "checkedCount"), 2);
    // Only ticked steps count towards a section's bytes: 2 * 3000.
    EXPECT_EQ(roleOf(review, big, "bytes").toLongLong(), 6000);
    // Every copy but the kept one goes: the group's tick is whole.
    EXPECT_EQ(roleOf(review, big, "checkState"), int(Qt::Checked));
    EXPECT_EQ(keptName(review, big), QStringLiteral("new.txt"));
    // One of the two copies that could go is now staying, so the heading's tick is partial.
    ASSERT_TRUE(review.setChecked(stepRow(review, "old.txt"), false));
    EXPECT_EQ(roleOf(review, big, "checkState"), int(Qt::PartiallyChecked));
}

TEST(ReviewModel, KeepingAnotherMemberSwapsTwoTicksAndApplyTrashesExactlyTheTickedSteps) {
    TempTree tree;
    test::writeTwoDuplicateGroups(tree);
    FileScanner scanner;
    ReviewModel review(scanner);
    Tester tester(&review, Tester::FailureReportingMode::Fatal);
    ASSERT_TRUE(waitFor(scanner.previewDeleteDuplicates({tree.path("Inbox")})));
    const int big = review.sectionRow(QStringLiteral("duplicate of Inbox/new.txt"));
    QSignalSpy ticks(&review, &ReviewModel::ticksChanged);

    // The user keeps both old copies: older stays unticked as well as the keeper they choose.
    ASSERT_TRUE(review.setChecked(stepRow(review, "older.txt"), false));
    // old.txt was ticked and new.txt was kept; the call swaps these two and leaves older.txt as
    // the user set it.
    ASSERT_TRUE(review.keep(stepRow(review, "old.txt")));
    EXPECT_FALSE(roleOf(review, stepRow(review, "old.txt"), "checked").toBool());
    EXPECT_TRUE(roleOf(review, stepRow(review, "new.txt"), "checked").toBool());
    EXPECT_FALSE(roleOf(review, stepRow(review, "older.txt"), "checked").toBool());
    EXPECT_EQ(keptName(review, big), QStringLiteral("old.txt"));
    // The heading names the copy kept now.
    EXPECT_EQ(roleOf(review, big, "section"), QStringLiteral("duplicate of Inbox/old.txt"));
    // Of the three only new.txt is still ticked.
    EXPECT_EQ(roleOf(review, big, "bytes").toLongLong(), 3000);
    // Ticking the whole group ticks all but the one kept now.
    review.setSectionChecked(big, true);
    EXPECT_TRUE(roleOf(review, stepRow(review, "older.txt"), "checked").toBool());
    EXPECT_FALSE(roleOf(review, stepRow(review, "old.txt"), "checked").toBool());
    // The small group is left out altogether.
    review.setSectionChecked(review.sectionRow(QStringLiteral("duplicate of Inbox/b.bin")), false);
    // A lower bound, since one call may signal more than once.
    EXPECT_GE(ticks.count(), 3);
    // What remains is new.txt and older.txt, 3000 bytes each.
    EXPECT_EQ(review.checkedItemCount(), 2);
    EXPECT_EQ(review.checkedBytes(), 6000);

    QSignalSpy applied(&review, &ReviewModel::appliedChanged);
    review.apply();
    // The apply runs in the background and its result is not used here, so the test waits for the
    // model's own flag.
    ASSERT_TRUE(test::waitUntil([&] { return review.applied(); }));
    // Both members of the small group survive because its section was unticked, and old.txt
    // because it became the kept one.
    EXPECT_EQ(tree.names("Inbox"),
              (std::vector<std::string>{"b copy.bin", "b.bin", "old.txt", "other.txt"}));
    EXPECT_EQ(tree.trashedNames().size(), 2U);
    // An applied plan takes no more ticks.
    EXPECT_FALSE(review.setChecked(stepRow(review, "b.bin"), true));
}

TEST(ReviewModel, SectionsFoldAndTheFolderSectionsOfScanAndOrganizeNameTheirFolder) {
    TempTree tree;
    tree.file("Loose/a.txt", "a");
    tree.file("Loose/b.pdf", "b");
    tree.file("Loose/c.jpg", "c");
    FileScanner scanner;
    ReviewModel review(scanner);
    Tester tester(&review, Tester::FailureReportingMode::Fatal);
    ASSERT_TRUE(waitFor(scanner.previewScanAndOrganize({tree.path("Loose")})));

    const int documents = review.sectionRow(QStringLiteral("Documents"));
    ASSERT_GE(documents, 0);
    // Sorting into folders keeps no copy back, so this section is not a group and can be unticked
    // or ticked as a whole.
    EXPECT_FALSE(roleOf(review, documents, "isGroup").toBool());
    EXPECT_TRUE(roleOf(review, documents, "destinationFolder").toString().endsWith("Documents"));
    const int rows = review.rowCount();
    const int steps = roleOf(review, documents, "stepCount").toInt();
    review.setExpanded(documents, false);
    // Folding takes away the rows of the steps and leaves the heading.
    EXPECT_EQ(review.rowCount(), rows - steps);
    EXPECT_FALSE(roleOf(review, documents, "expanded").toBool());
    // Done while the section is folded: the ticks belong to the plan's steps, not to the visible
    // rows.
    review.setSectionChecked(documents, false);
    EXPECT_EQ(roleOf(review, documents, "checkState"), int(Qt::Unchecked));
    review.setExpanded(documents, true);
    EXPECT_EQ(review.rowCount(), rows);
    review.setAllExpanded(false);
    // With everything folded only the headings are left.
    EXPECT_EQ(review.rowCount(), review.sectionCount());

    // Discarding drops the plan itself, so even the headings go.
    review.discard();
    EXPECT_FALSE(review.hasPlan());
    EXPECT_EQ(review.rowCount(), 0);
}

TEST(DuplicateGroupsModel, LargestReclaimableFirstAndTheKeptMemberFollowsTheChoice) {
    TempTree tree;
    test::writeTwoDuplicateGroups(tree);
    FileScanner scanner;
    // Built on the still empty plan model, so the groups must appear through its change signals.
    DuplicateGroupsModel groups(*scanner.planModel());
    Tester tester(&groups, Tester::FailureReportingMode::Fatal);
    ASSERT_TRUE(waitFor(scanner.previewDeleteDuplicates({tree.path("Inbox")})));

    ASSERT_EQ(groups.count(), 2);
    EXPECT_EQ(roleOf(groups, 0, "title"), QStringLiteral("new.txt"));
    // Two copies of 3000 bytes put this group ahead of the one that frees 500. The title is the
    // name of the kept member.
    EXPECT_EQ(roleOf(groups, 0, "reclaimable").toDouble(), 6000);
    EXPECT_EQ(roleOf(groups, 1, "title"), QStringLiteral("b.bin"));
    EXPECT_EQ(groups.reclaimableBytes(), 6500);
    // Members arrive as a list of maps, which are copies. They are fetched again at each call so
    // that a check after a change sees the new values.
    const auto member = [&](int row, const QString& name) {
        const QVariantList members = roleOf(groups, row, "members").toList();
        for (const QVariant& m : members) {
            if (m.toMap().value("name") == name) {
                return m.toMap();
            }
        }
        return QVariantMap();
    };
    EXPECT_TRUE(member(0, "new.txt").value("kept").toBool());
    EXPECT_EQ(member(0, "old.txt").value("folder").toString(),
              QString::fromStdString(tree.path("Inbox")));
    EXPECT_EQ(member(0, "old.txt").value("size").toDouble(), 3000);
    EXPECT_FALSE(member(0, "old.txt").value("image").toBool());

    QSignalSpy changed(&groups, &QAbstractItemModel::dataChanged);
    // The member is given by its own "index" value, not by its place in the list.
    ASSERT_TRUE(groups.keep(0, member(0, "older.txt").value("index").toInt()));
    EXPECT_TRUE(member(0, "older.txt").value("kept").toBool());
    // The former keeper gets a tick, as it is now one of the copies to go.
    EXPECT_TRUE(member(0, "new.txt").value("checked").toBool());
    EXPECT_EQ(roleOf(groups, 0, "title"), QStringLiteral("older.txt"));
    EXPECT_FALSE(changed.isEmpty());
    // The last member that stays cannot be ticked as well.
    const int keptIndex = member(1, "b.bin").value("index").toInt();
    // In this pair b.bin is kept and its copy ticked, so a second tick would leave no file.
    EXPECT_FALSE(groups.setMemberChecked(1, keptIndex, true));
    EXPECT_TRUE(groups.setMemberChecked(1, member(1, "b copy.bin").value("index").toInt(), false));
    // With its copy unticked the small group frees nothing: 6500 - 500.
    EXPECT_EQ(groups.reclaimableBytes(), 6000);

    ASSERT_TRUE(waitFor(scanner.applyPlan()));
    // Only new.txt and old.txt have gone, the two that were still ticked.
    EXPECT_EQ(tree.names("Inbox"),
              (std::vector<std::string>{"b copy.bin", "b.bin", "older.txt", "other.txt"}));
}

// A name that is not in the group gives an empty map, whose values read as false, 0 or an empty
// string.
QVariantMap memberNamed(const DuplicateGroupsModel& groups, int row, const QString& name) {
    for (const QVariant& m : roleOf(groups, row, "members").toList()) {
        if (m.toMap().value("name") == name) {
            return m.toMap();
        }
    }
    return {};
}

TEST(DuplicateGroupsModel, APlainRunShowsItsGroupsFromItsJournalUntilTheNextPreview) {
    TempTree tree;
    test::writeTwoDuplicateGroups(tree);
    // Used at the end for a run that finds no duplicates.
    tree.file("Other/loose.txt", "loose");
    FileScanner scanner;
    // Given the scanner as well as the plan model, the model can also show what a plain run did.
    DuplicateGroupsModel groups(*scanner.planModel(), scanner);
    Tester tester(&groups, Tester::FailureReportingMode::Fatal);
    ASSERT_TRUE(waitFor(scanner.deleteDuplicates({tree.path("Inbox")})));
    // The journal is read after the run, so the finished future alone does not mean that the
    // groups are there.
    ASSERT_TRUE(waitUntil([&] { return groups.fromRun() && !groups.loading(); }));
    EXPECT_EQ(groups.runTitle(), QStringLiteral("Delete Duplicates"));
    EXPECT_FALSE(groups.runUndone());
    ASSERT_EQ(groups.count(), 2);
    EXPECT_EQ(roleOf(groups, 0, "title"), QStringLiteral("new.txt"));
    EXPECT_EQ(roleOf(groups, 0, "memberCount").toInt(), 3);
    EXPECT_EQ(roleOf(groups, 0, "memberSize").toDouble(), 3000);
    // Three members of 3000 bytes, one of them kept, so 6000 bytes were freed.
    EXPECT_EQ(roleOf(groups, 0, "reclaimable").toDouble(), 6000);
    EXPECT_EQ(groups.reclaimableBytes(), 6500);

    // The kept copy where it is; the others removed, found in the Trash, shown where they were.
    const QVariantMap kept = memberNamed(groups, 0, "new.txt");
    EXPECT_TRUE(kept.value("kept").toBool());
    EXPECT_FALSE(kept.value("removed").toBool());
    EXPECT_EQ(kept.value("url").toUrl(), urlFromPath(tree.path("Inbox/new.txt")));
    // QDateTime holds whole milliseconds, so the file time is cut to the same precision before
    // comparing.
    EXPECT_EQ(kept.value("modified").toDateTime(),
              QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 fixtureTime(30).time_since_epoch())
                                                 .count()));
    for (const char* name : {"old.txt", "older.txt"}) {
        const QVariantMap removed = memberNamed(groups, 0, QString::fromUtf8(name));
        EXPECT_TRUE(removed.value("removed").toBool()) << name;
        EXPECT_FALSE(removed.value("kept").toBool()) << name;
        // The folder tells where the copy was, while the address leads to where it is now.
        EXPECT_EQ(removed.value("folder").toString(), QString::fromStdString(tree.path("Inbox")));
        const std::optional<Path> now = pathFromUrl(removed.value("url").toUrl());
        ASSERT_TRUE(now.has_value()) << name;
        // A freedesktop.org Trash keeps the trashed items in a folder called "files".
        EXPECT_EQ(now->parent_path().filename(), "files") << now->string();
        EXPECT_TRUE(std::filesystem::exists(*now)) << now->string();
    }
    // Nothing is left to choose.
    const int old = memberNamed(groups, 0, "old.txt").value("index").toInt();
    // The run has already acted, so both kinds of choice are refused and the total stays as it
    // was.
    EXPECT_FALSE(groups.keep(0, old));
    EXPECT_FALSE(groups.setMemberChecked(0, old, false));
    EXPECT_EQ(groups.reclaimableBytes(), 6500);

    // Undone: every member is back where it was and nothing was freed.
    ASSERT_TRUE(waitFor(scanner.undoOperation()));
    ASSERT_TRUE(waitUntil([&] { return groups.runUndone() && !groups.loading(); }));
    // Undoing does not clear the view: the run's groups stay, now with their members at the
    // original paths.
    EXPECT_TRUE(groups.fromRun());
    EXPECT_FALSE(memberNamed(groups, 0, "old.txt").value("removed").toBool());
    EXPECT_EQ(memberNamed(groups, 0, "old.txt").value("url").toUrl(),
              urlFromPath(tree.path("Inbox/old.txt")));
    EXPECT_EQ(groups.reclaimableBytes(), 0);

    // A preview replaces the run's groups; a later run that removes no duplicates does not.
    ASSERT_TRUE(waitFor(scanner.previewDeleteDuplicates({tree.path("Inbox")})));
    EXPECT_FALSE(groups.fromRun());
    ASSERT_EQ(groups.count(), 2);
    // These groups come from a plan again, so choosing another keeper works.
    EXPECT_TRUE(groups.keep(0, memberNamed(groups, 0, "older.txt").value("index").toInt()));
    ASSERT_TRUE(waitFor(scanner.scanAndOrganize({tree.path("Other")})));
    // Waiting for any reading to end first makes the next two checks meaningful: a late reload
    // could otherwise still replace the preview's groups.
    ASSERT_TRUE(waitUntil([&] { return !groups.loading(); }));
    EXPECT_FALSE(groups.fromRun());
    EXPECT_EQ(groups.count(), 2);
}

TEST(DuplicateGroupsModel, PicturesByTheirExtension) {
    // The extension decides, in upper or lower case; the file is not opened, and none of these
    // exists.
    for (const char* name : {"IMG_0001.JPG", "a.png", "scan.webp", "icon.svg"}) {
        EXPECT_TRUE(DuplicateGroupsModel::isImageName(QString::fromUtf8(name))) << name;
    }
    // A name without a dot has no extension, and in ".png" the leading dot marks a hidden file, so
    // neither counts as a picture.
    for (const char* name : {"a.pdf", "jpg", ".png", "notes.txt"}) {
        EXPECT_FALSE(DuplicateGroupsModel::isImageName(QString::fromUtf8(name))) << name;
    }
}

} // namespace
} // namespace nuvato

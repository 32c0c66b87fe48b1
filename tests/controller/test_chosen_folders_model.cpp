// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/chosen_folders_model.h"
#include "controller/file_scanner.h"
#include "controller/path_urls.h"
#include "frame_helpers.h"
#include "support/temp_tree.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace nuvato {
namespace {

// Checks the list of chosen folders and their roles, first on a bare ChosenFoldersModel and then
// on the one that belongs to a FileScanner. The bare model works on path text, so those folders
// need not exist. The last test builds real files, because it runs a deletion to see that a role
// set in the model decides which copy survives.
std::vector<ChosenFolder> listed(const ChosenFoldersModel& model) {
    return model.folders();
}

// Four entries shrink to two, because a trailing slash and "x/.." are removed before paths are
// compared. Each folder keeps the place of its first mention, and reference wins whether it comes
// second (inbox) or first (archive).
TEST(ChosenFoldersModel, EachFolderOnceWithTheStrongerRole) {
    ChosenFoldersModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setFolders(std::vector<ChosenFolder>{{"/r/inbox", FolderRole::normal},
                                               {"/r/archive/", FolderRole::reference},
                                               {"/r/x/../inbox", FolderRole::reference},
                                               {"/r/archive", FolderRole::normal}});
    EXPECT_EQ(listed(model), (std::vector<ChosenFolder>{{"/r/inbox", FolderRole::reference},
                                                        {"/r/archive", FolderRole::reference}}));
    EXPECT_EQ(model.roleOf("/r/inbox/"), FolderRole::reference);
    // A folder that is not in the list counts as normal.
    EXPECT_EQ(model.roleOf("/r/elsewhere"), FolderRole::normal);

    // A fresh selection keeps the roles of folders still chosen.
    model.setFolders(std::vector<Path>{"/r/archive", "/r/new"});
    EXPECT_EQ(listed(model), (std::vector<ChosenFolder>{{"/r/archive", FolderRole::reference},
                                                        {"/r/new", FolderRole::normal}}));
}

TEST(ChosenFoldersModel, RoleAndRemoveActions) {
    ChosenFoldersModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changed(&model, &ChosenFoldersModel::foldersChanged);
    QSignalSpy counted(&model, &ChosenFoldersModel::countChanged);
    model.addFolder(urlFromPath("/r/a"), false);
    model.addFolder(urlFromPath("/r/b"), true);
    model.addFolder(urlFromPath("/r/a"), true); // chosen again as a reference: it becomes one
    // A web address has no local path, so it adds no row and fires no signal.
    model.addFolder(QUrl("https://example.com/a"), false);
    ASSERT_EQ(model.count(), 2);
    // Only the first adds of a and b change the count; turning a into a reference leaves it at 2.
    EXPECT_EQ(counted.count(), 2);
    const QModelIndex first = model.index(0);
    EXPECT_EQ(model.data(first, ChosenFoldersModel::NameRole).toString(), "a");
    EXPECT_EQ(model.data(first, ChosenFoldersModel::PathRole).toString(), "/r/a");
    EXPECT_TRUE(model.data(first, ChosenFoldersModel::IsReferenceRole).toBool());

    model.setReference(0, false);
    EXPECT_EQ(model.roleOf("/r/a"), FolderRole::normal);
    model.setReference(7, true); // out of range: nothing
    model.remove(1);
    model.remove(-1);
    EXPECT_EQ(model.paths(), (std::vector<Path>{"/r/a"}));
    // The five are two adds, the role change by adding a again, setReference on row 0 and the
    // removal of row 1. The web address, row 7 and row -1 add none.
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(model.roleNames().value(ChosenFoldersModel::IsReferenceRole), "isReference");
}

TEST(ChosenFoldersModel, TheSelectionAndTheListAreOneAndRunnersPassTheRolesOn) {
    test::TempTree tree;
    // The archive copy is the older one, which a run without roles would move to Trash. Its
    // survival below is therefore due to the reference role.
    tree.file("archive/a.txt", "same", test::fixtureTime(1));
    tree.file("inbox/a.txt", "same", test::fixtureTime(9));
    // Same content as the other two, so only the exclusion pattern can keep it.
    tree.file("inbox/movie.part", "same", test::fixtureTime(9));
    FileScanner scanner;
    scanner.setSelectedFolders({tree.path("inbox"), tree.path("archive")});
    ChosenFoldersModel& chosen = *scanner.chosenFoldersModel();
    chosen.setReference(1, true);
    scanner.setExcluded({"*.part", ""});
    // The empty pattern is dropped when the list is set.
    EXPECT_EQ(scanner.excluded(), std::vector<std::string>{"*.part"});

    // Only the normal folder is given: the list's reference joins the run.
    const OperationRoots roots = scanner.operationRootsFor({tree.path("inbox")});
    EXPECT_EQ(roots.folders,
              (std::vector<ChosenFolder>{{tree.path("inbox"), FolderRole::normal},
                                         {tree.path("archive"), FolderRole::reference}}));
    // Only inbox is passed in. Without the archive joining as a reference, inbox/a.txt would have
    // no counterpart and would stay.
    ASSERT_TRUE(test::waitFor(scanner.deleteDuplicates({tree.path("inbox")})));
    EXPECT_TRUE(tree.exists("archive/a.txt"));
    EXPECT_FALSE(tree.exists("inbox/a.txt"));
    EXPECT_TRUE(tree.exists("inbox/movie.part"));
    // Passing a single folder to the run must not shrink the selection to that folder.
    EXPECT_EQ(scanner.selectedFolders(),
              (std::vector<Path>{tree.path("inbox"), tree.path("archive")}));
    EXPECT_EQ(chosen.roleOf(tree.path("archive")), FolderRole::reference);

    QSignalSpy selection(&scanner, &FileScanner::selectedURLsChanged);
    // Removing a row in the model changes the scanner's selection too, with one signal.
    chosen.remove(0);
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(scanner.selectedFolders(), std::vector<Path>{tree.path("archive")});
}

} // namespace
} // namespace nuvato

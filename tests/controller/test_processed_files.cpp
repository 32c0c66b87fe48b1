// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/file_scanner.h"
#include "controller/processed_files_model.h"
#include "frame_helpers.h"
#include "support/temp_tree.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

namespace nuvato {
namespace {

using test::TempTree;
using test::waitFor;
using test::waitUntil;

// Runs real operations on temporary trees and checks that the model of processed files follows
// them through their journal. The model reads in the background, so tests wait for the expected
// state together with the end of loading before they look at rows. An operation or an undo makes
// it read again by itself; an explicit reload is needed only for the state before the first
// operation. The column helper collects one role in row order, which lets sorting and filtering be
// compared as plain lists.
std::vector<std::string> column(const ProcessedFilesModel& model, int role) {
    std::vector<std::string> out;
    for (int row = 0; row < model.rowCount(); ++row) {
        out.push_back(model.data(model.index(row), role).toString().toStdString());
    }
    return out;
}

// A reload only starts the reading, so the rows may be used once loading has ended. The result of
// the wait is passed on for the caller to assert.
bool reloaded(ProcessedFilesModel& model) {
    model.reload();
    return waitUntil([&] { return !model.loading(); });
}

TEST(ProcessedFiles, EveryFileOfTheLastOperationFromItsJournal) {
    TempTree tree;
    // The notes have 1 to 45 bytes, no two alike, so their order by size is fixed: note-44.txt is
    // the largest. With the picture there are 46 files.
    for (int i = 0; i < 45; ++i) {
        tree.file("inbox/note-" + std::to_string(i) + ".txt",
                  std::string(static_cast<std::size_t>(i + 1), 'x'));
    }
    tree.file("inbox/holiday.jpg", "jpg");
    FileScanner scanner;
    ProcessedFilesModel model(scanner);
    QAbstractItemModelTester tester(&model);
    // Without any operation a reload still finishes and leaves the model empty.
    ASSERT_TRUE(reloaded(model));
    EXPECT_FALSE(model.hasOperation());
    EXPECT_EQ(model.count(), 0);

    ASSERT_TRUE(waitFor(scanner.scanAndOrganize({tree.path("inbox")})));
    // Reread by itself once the operation has ended.
    ASSERT_TRUE(waitUntil([&] { return model.total() == 46 && !model.loading(); }));
    EXPECT_LT(scanner.files().size(), 46U) << "the engine's preview is capped; the journal is not";
    EXPECT_EQ(model.operationTitle(), QStringLiteral("Scan & Organize"));
    EXPECT_EQ(model.operationState(), QStringLiteral("complete"));
    EXPECT_EQ(model.operationRoots(), QStringList{QString::fromStdString(tree.path("inbox"))});

    // Name order is the file manager's: note-2 before note-10.
    const std::vector<std::string> names = column(model, ProcessedFilesModel::NameRole);
    ASSERT_EQ(names.size(), 46U);
    EXPECT_EQ(names[0], "holiday.jpg");
    EXPECT_EQ(names[1], "note-0.txt");
    // The picture takes row 0, so note-2 belongs in row 3. Plain text order would put note-10.txt
    // there.
    EXPECT_EQ(names[3], "note-2.txt");
    // An ordinary index does not follow its row, so it is used only until the sort below.
    const QModelIndex photo = model.index(0);
    EXPECT_EQ(model.data(photo, ProcessedFilesModel::PathRole).toString().toStdString(),
              tree.path("inbox/Nuvato Organized/Images/holiday.jpg").string());
    EXPECT_EQ(model.data(photo, ProcessedFilesModel::OriginalPathRole).toString().toStdString(),
              tree.path("inbox/holiday.jpg").string());
    EXPECT_EQ(model.data(photo, ProcessedFilesModel::ReasonRole).toString(),
              QStringLiteral("Images"));
    EXPECT_EQ(model.data(photo, ProcessedFilesModel::CategoryRole).toString(),
              QStringLiteral("Images"));
    EXPECT_FALSE(model.data(photo, ProcessedFilesModel::TrashedRole).toBool());

    model.sortBy(QStringLiteral("size"));
    EXPECT_TRUE(model.descending()) << "largest first";
    EXPECT_EQ(column(model, ProcessedFilesModel::NameRole).front(), "note-44.txt");

    // The filter ignores case and matches inside the name: note-4 and note-40 to note-44, six
    // names. They keep the order by size, and total() still counts the unfiltered rows.
    model.setFilter(QStringLiteral("NOTE-4"));
    EXPECT_EQ(model.total(), 46);
    EXPECT_EQ(column(model, ProcessedFilesModel::NameRole),
              (std::vector<std::string>{"note-44.txt", "note-43.txt", "note-42.txt", "note-41.txt",
                                        "note-40.txt", "note-4.txt"}));
    model.setFilter(QStringLiteral("nothing like it"));
    EXPECT_EQ(model.count(), 0);
    model.setFilter({});
    EXPECT_EQ(model.count(), 46);

    // Undone, the files are where they were, and the rows say so.
    ASSERT_TRUE(waitFor(scanner.undoOperation(scanner.undoableOperation())));
    // The state and the end of loading are awaited together, since the undo's own future can
    // finish before the model has reread the journal.
    ASSERT_TRUE(waitUntil(
        [&] { return model.operationState() == QStringLiteral("undone") && !model.loading(); }));
    EXPECT_EQ(model.total(), 46);
    // Back to order by name, so that row 0 is the picture again, now at its original path.
    model.sortBy(QStringLiteral("name"));
    EXPECT_EQ(model.data(model.index(0), ProcessedFilesModel::PathRole).toString().toStdString(),
              tree.path("inbox/holiday.jpg").string());
}

TEST(ProcessedFiles, TrashedFilesAndStepsThatDidNotActAreTold) {
    TempTree tree;
    // Equal contents with different times: the newer original.txt is kept and the older copy.txt
    // goes.
    tree.file("a/copy.txt", "same", test::fixtureTime(0));
    tree.file("a/original.txt", "same", test::fixtureTime(10));
    tree.file("a/other.txt", "different");
    FileScanner scanner;
    ProcessedFilesModel model(scanner);
    ASSERT_TRUE(waitFor(scanner.deleteDuplicates({tree.path("a")})));
    ASSERT_TRUE(waitUntil([&] { return model.hasOperation() && !model.loading(); }));
    // Only the trashed copy gets a row; the kept file and the unrelated one do not.
    ASSERT_EQ(model.total(), 1);
    const QModelIndex trashed = model.index(0);
    EXPECT_TRUE(model.data(trashed, ProcessedFilesModel::TrashedRole).toBool());
    EXPECT_EQ(model.data(trashed, ProcessedFilesModel::NameRole).toString(),
              QStringLiteral("copy.txt"));
    // The folder is the one the file came from, while its path leads to where it lies now, in the
    // Trash.
    EXPECT_EQ(model.data(trashed, ProcessedFilesModel::FolderRole).toString().toStdString(),
              tree.path("a").string());
    EXPECT_TRUE(model.data(trashed, ProcessedFilesModel::PathRole)
                    .toString()
                    .startsWith(QString::fromStdString(tree.trash().string())));
}

} // namespace
} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/file_scanner.h"
#include "controller/library_scan.h"
#include "core/journal/journal_history.h"
#include "frame_helpers.h"
#include "support/temp_tree.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace nuvato {
namespace {

using test::TempTree;
using test::waitFor;
using test::waitUntil;

// Small thresholds, so the fixture needs no large files: large from 100 bytes, idle after a day.
constexpr std::int64_t smallLarge = 100;
constexpr double oneDay = 86400;

// Rows are read through data() with NameRole in row order, so comparing the result checks the sort
// as well as which files are listed.
std::vector<std::string> names(const LibraryFilesModel& model) {
    std::vector<std::string> out;
    for (int row = 0; row < model.rowCount(); ++row) {
        out.push_back(
            model.data(model.index(row), LibraryFilesModel::NameRole).toString().toStdString());
    }
    return out;
}

// The order of the members matters. library is built from scanner and the two testers from
// library's models, so they must be declared in this order. Destruction runs the other way, so the
// testers go before the models they watch.
struct LibraryFixture {
    TempTree tree;
    FileScanner scanner;
    LibraryScan library{scanner, smallLarge, oneDay};
    QAbstractItemModelTester largeTester{library.largeFiles()};
    QAbstractItemModelTester idleTester{library.idleFiles()};

    // Five files of 300, 200, 10, 40 and 150 bytes lie at different depths under two chosen
    // folders. Three reach the 100 byte limit. Three carry an old time, and they are not the same
    // three: movie.mkv is large but recent, notes.txt is old but small. No walk starts here; each
    // test calls scan() itself.
    LibraryFixture() {
        // 400 days is far beyond the idle limit of one day. The extra 2 and 24 hours below give
        // the three old files distinct times, so a sort by time has exactly one right answer:
        // old-song.mp3, notes.txt, backup.tar from oldest to newest.
        const Timestamp old = std::chrono::system_clock::now() - std::chrono::hours(24 * 400);
        tree.sizedFile("inbox/movie.mkv", 300, 1);
        tree.sizedFile("inbox/deep/er/backup.tar", 200, 2, old);
        tree.sizedFile("inbox/notes.txt", 10, 3, old - std::chrono::hours(2));
        tree.sizedFile("inbox/deep/photo.jpg", 40, 4);
        tree.sizedFile("archive/old-song.mp3", 150, 5, old - std::chrono::hours(24));
        scanner.setSelectedFolders({tree.path("inbox"), tree.path("archive")});
    }
};

TEST(LibraryScan, ListsLargeAndIdleFilesOfEveryDepthSorted) {
    LibraryFixture f;
    EXPECT_FALSE(f.library.ready());
    // The spy must be in place before scan(), since it has to see the flag go up as well as down:
    // that makes the two changes counted below.
    QSignalSpy scanning(&f.library, &LibraryScan::scanningChanged);
    ASSERT_TRUE(waitFor(f.library.scan()));
    EXPECT_EQ(scanning.count(), 2);
    EXPECT_FALSE(f.library.scanning());
    ASSERT_TRUE(f.library.ready());
    EXPECT_EQ(f.library.totalFiles(), 5);
    // 300 + 200 + 10 + 40 + 150. The totals cover the small and recent files too, not just those
    // in the two lists.
    EXPECT_EQ(f.library.totalBytes(), 700);

    // Largest first, then smallest first when sorted by size again.
    EXPECT_EQ(names(*f.library.largeFiles()),
              (std::vector<std::string>{"movie.mkv", "backup.tar", "old-song.mp3"}));
    // 300 + 200 + 150: the model's total is that of its own rows, not of the library.
    EXPECT_EQ(f.library.largeFiles()->totalBytes(), 650);
    f.library.largeFiles()->sortBy(QStringLiteral("size"));
    EXPECT_EQ(names(*f.library.largeFiles()),
              (std::vector<std::string>{"old-song.mp3", "backup.tar", "movie.mkv"}));
    // A different key starts in its own first direction rather than keeping the one in use. For
    // names that is ascending, as descending() confirms below.
    f.library.largeFiles()->sortBy(QStringLiteral("name"));
    EXPECT_EQ(names(*f.library.largeFiles()),
              (std::vector<std::string>{"backup.tar", "movie.mkv", "old-song.mp3"}));
    EXPECT_FALSE(f.library.largeFiles()->descending());

    // Oldest first; then newest first by time, which the first press of its key gives.
    EXPECT_EQ(names(*f.library.idleFiles()),
              (std::vector<std::string>{"old-song.mp3", "notes.txt", "backup.tar"}));
    // Size, newly chosen here, starts with the largest: 200, 150, then 10 bytes.
    f.library.idleFiles()->sortBy(QStringLiteral("size"));
    EXPECT_EQ(names(*f.library.idleFiles()),
              (std::vector<std::string>{"backup.tar", "old-song.mp3", "notes.txt"}));
    f.library.idleFiles()->sortBy(QStringLiteral("time"));
    EXPECT_EQ(f.library.idleFiles()->sortKey(), QStringLiteral("time"));
    EXPECT_EQ(names(*f.library.idleFiles()),
              (std::vector<std::string>{"backup.tar", "notes.txt", "old-song.mp3"}));

    // The large list is still sorted by name from above, so row 0 is backup.tar, the file two
    // folders down. Its folder role gives the full path of the folder that holds it.
    const LibraryFilesModel& large = *f.library.largeFiles();
    const QModelIndex first = large.index(0);
    EXPECT_EQ(large.data(first, LibraryFilesModel::FolderRole).toString().toStdString(),
              f.tree.path("inbox/deep/er").string());
    EXPECT_EQ(large.data(first, LibraryFilesModel::CategoryRole).toString(),
              QStringLiteral("Archives"));
}

TEST(LibraryScan, KeepsItsResultUntilTheFoldersOrTheDiskChange) {
    LibraryFixture f;
    ASSERT_TRUE(waitFor(f.library.scan()));
    // Created after the first walk, so the count of 0 below speaks only of the second scan() and
    // of choosing the same folders again.
    QSignalSpy scanning(&f.library, &LibraryScan::scanningChanged);
    // No waiting here: with a result at hand the future is already finished when scan() returns.
    EXPECT_TRUE(f.library.scan().isFinished()) << "the result at hand";
    // The same folders chosen again, as every run's start does.
    f.scanner.setSelectedFolders({f.tree.path("inbox"), f.tree.path("archive")});
    EXPECT_TRUE(f.library.ready());
    EXPECT_EQ(scanning.count(), 0);

    // A really different selection drops the result at once, before any new walk. Under archive
    // only old-song.mp3 remains, hence the total of 1.
    f.scanner.setSelectedFolders({f.tree.path("archive")});
    EXPECT_FALSE(f.library.ready());
    ASSERT_TRUE(waitFor(f.library.scan()));
    EXPECT_EQ(f.library.totalFiles(), 1);
    EXPECT_EQ(f.library.folderList(), QStringList{QString::fromStdString(f.tree.path("archive"))});

    // An operation ran: what was walked may have moved.
    f.scanner.setIsScanning(true);
    // Raising and lowering the flag by hand is enough to make the library drop its result; no
    // engine has to run for it.
    f.scanner.setIsScanning(false);
    EXPECT_FALSE(f.library.ready());
    f.tree.sizedFile("archive/new.bin", 500, 6);
    ASSERT_TRUE(waitFor(f.library.scan()));
    EXPECT_EQ(f.library.totalFiles(), 2);

    // Refresh walks again whatever is at hand.
    f.tree.sizedFile("archive/newer.bin", 500, 7);
    QSignalSpy published(&f.library, &LibraryScan::resultChanged);
    f.library.refresh();
    // Both conditions are needed. The flag alone could be read as false before the walk has begun,
    // and the signal shows that a new result was published. The three large files are then
    // old-song.mp3 with 150 bytes and the two new ones with 500.
    ASSERT_TRUE(waitUntil([&] { return !f.library.scanning() && published.count() > 0; }));
    EXPECT_EQ(f.library.largeFiles()->count(), 3);
}

TEST(LibraryScan, AWalkOfFoldersNoLongerChosenPublishesNothing) {
    LibraryFixture f;
    const QFuture<void> first = f.library.scan();
    // The selection changes while the first walk is still unpublished, because the event loop has
    // not run since scan() returned.
    f.scanner.setSelectedFolders({f.tree.path("archive")});
    const QFuture<void> second = f.library.scan();
    ASSERT_TRUE(waitFor(second));
    // The overtaken walk's future must finish as well. Waiting for it last gives its result the
    // chance to show up, and the total must still be 1, not the 5 files of both folders.
    ASSERT_TRUE(waitFor(first));
    EXPECT_TRUE(f.library.ready());
    EXPECT_EQ(f.library.totalFiles(), 1);
}

TEST(LibraryScan, CategoriesAddUpToTheTotalsAndListTheirFiles) {
    LibraryFixture f;
    ASSERT_TRUE(waitFor(f.library.scan()));
    qint64 files = 0;
    qint64 bytes = 0;
    QStringList shown;
    for (const QVariant& entry : f.library.categoryList()) {
        const QVariantMap category = entry.toMap();
        files += category.value(QStringLiteral("files")).toLongLong();
        bytes += category.value(QStringLiteral("bytes")).toLongLong();
        shown.append(category.value(QStringLiteral("name")).toString());
    }
    // Five files cannot fill nine categories, so the list also holds categories without files.
    EXPECT_EQ(shown.size(), 9);
    EXPECT_EQ(shown.front(), QStringLiteral("Documents"));
    EXPECT_EQ(files, f.library.totalFiles());
    EXPECT_EQ(bytes, f.library.totalBytes());

    f.library.setChosenCategory(QStringLiteral("Audio"));
    EXPECT_EQ(names(*f.library.categoryFiles()), (std::vector<std::string>{"old-song.mp3"}));
    f.library.setChosenCategory(QStringLiteral("Archives"));
    EXPECT_EQ(names(*f.library.categoryFiles()), (std::vector<std::string>{"backup.tar"}));
}

TEST(LibraryScan, MoveToTrashFromLargeFilesIsOneJournaledOperationThatUndoes) {
    LibraryFixture f;
    ASSERT_TRUE(waitFor(f.library.scan()));
    ASSERT_EQ(names(*f.library.largeFiles()).front(), "movie.mkv");

    // The numbers are rows in the model's current order. Largest first, 0 and 1 are movie.mkv and
    // backup.tar.
    ASSERT_TRUE(waitFor(f.library.moveRowsToTrash(f.library.largeFiles(), {0, 1})));
    EXPECT_FALSE(f.tree.exists("inbox/movie.mkv"));
    EXPECT_FALSE(f.tree.exists("inbox/deep/er/backup.tar"));
    EXPECT_EQ(f.tree.trashedNames(), (std::vector<std::string>{"backup.tar", "movie.mkv"}));
    // Out of the lists at once, without a new walk.
    EXPECT_TRUE(f.library.ready());
    EXPECT_EQ(names(*f.library.largeFiles()), (std::vector<std::string>{"old-song.mp3"}));
    EXPECT_EQ(f.library.totalFiles(), 3);
    EXPECT_EQ(f.scanner.activity().front().title(), "Move to Trash complete");
    ASSERT_TRUE(f.scanner.latestMetrics().has_value());
    // 300 + 200 bytes, the sizes of the two trashed files.
    EXPECT_EQ(f.scanner.latestMetrics()->spaceReclaimed, 500);

    const std::vector<HistoryEntry> history = readHistory(f.scanner.journalFolderInUse());
    // Two files but one journal entry with two steps, so a single undo brings both back.
    ASSERT_EQ(history.size(), 1U);
    EXPECT_EQ(history[0].journal.header.title, "Move to Trash");
    EXPECT_EQ(history[0].journal.stepsDone(), 2U);
    EXPECT_EQ(history[0].journal.steps[0].intent.step.note.reason, "large file");

    ASSERT_TRUE(f.scanner.canUndo());
    ASSERT_TRUE(waitFor(f.scanner.undoOperation(f.scanner.undoableOperation())));
    EXPECT_TRUE(f.tree.exists("inbox/movie.mkv"));
    EXPECT_TRUE(f.tree.exists("inbox/deep/er/backup.tar"));
    EXPECT_TRUE(f.tree.trashedNames().empty());
    // The undo changed the disk: the next look walks again and finds them.
    EXPECT_FALSE(f.library.ready());
    ASSERT_TRUE(waitFor(f.library.scan()));
    EXPECT_EQ(f.library.largeFiles()->count(), 3);
}

TEST(LibraryScan, AFileChangedSinceItWasListedStaysAndIsNamed) {
    LibraryFixture f;
    ASSERT_TRUE(waitFor(f.library.scan()));
    // The walk recorded 300 bytes and the file now has 301, so it no longer matches its row. The
    // move must leave it in place and report it as a failure.
    f.tree.sizedFile("inbox/movie.mkv", 301, 9);
    ASSERT_TRUE(waitFor(f.library.moveRowsToTrash(f.library.largeFiles(), {0})));
    EXPECT_TRUE(f.tree.exists("inbox/movie.mkv"));
    EXPECT_TRUE(f.tree.trashedNames().empty());
    ASSERT_TRUE(f.scanner.latestReport().has_value());
    ASSERT_EQ(f.scanner.latestReport()->failures.size(), 1U);
    EXPECT_EQ(f.scanner.latestReport()->failures[0].path, f.tree.path("inbox/movie.mkv"));
    EXPECT_EQ(f.scanner.activity().front().level(), ActivityItem::Level::warning);
    // A file that was not moved keeps its row, unlike the trashed ones in the test before.
    EXPECT_EQ(names(*f.library.largeFiles()).front(), "movie.mkv");
}

} // namespace
} // namespace nuvato

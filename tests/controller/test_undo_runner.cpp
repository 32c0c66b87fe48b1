// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/file_scanner.h"
#include "controller/frame_helpers.h"
#include "core/journal/journal_history.h"
#include "core/journal/operation_lock.h"
#include "core/journal/state_folder.h"
#include "core/tree_snapshot.h"
#include "support/faulty_file_system.h"
#include "support/temp_tree.h"

#include <fstream>
#include <gtest/gtest.h>

namespace nuvato {
namespace {

using test::fixtureTime;
using test::waitFor;

// Deletes duplicates in a temporary tree and then undoes it, comparing snapshots to prove that
// files come back or were never touched. The fixture lays out the files and records their state
// before any operation runs, and each test drives a scanner through a run and reads the newest
// activity entry for the outcome. Undo depends on the journal that a run writes, so the tests also
// cover a journal that cannot be created, one that lost its last record, and a lock held by
// someone else. Work happens asynchronously, so a test waits for it to finish before it looks at
// the final tree.
class UndoRunner : public ::testing::Test {
protected:
    // Two pairs of equal files spread over three folders, so a full run trashes two files, one of
    // each pair. The snapshot comes last because it has to include all of them.
    void SetUp() override {
        tree.file("a/photo.jpg", "same", fixtureTime(20));
        tree.file("b/photo.jpg", "same", fixtureTime(10));
        tree.file("b/other.txt", "other", fixtureTime(10));
        tree.file("c/other.txt", "other", fixtureTime(5));
        before = test::snapshotOf(tree.work());
    }

    std::vector<Path> roots() const { return {tree.path("a"), tree.path("b"), tree.path("c")}; }

    test::TempTree tree;
    // The state an undo must restore. A test that adds files has to take it again.
    test::TreeSnapshot before;
};

TEST_F(UndoRunner, UndoIsOfferedAfterARunAndGivesTheTreeBack) {
    FileScanner scanner;
    EXPECT_FALSE(scanner.canUndo());
    ASSERT_TRUE(waitFor(scanner.deleteDuplicates(roots())));
    ASSERT_EQ(tree.trashedNames().size(), 2U);
    EXPECT_TRUE(scanner.canUndo());
    EXPECT_EQ(scanner.undoTitle(), QStringLiteral("Undo Delete Duplicates"));

    scanner.undoLastOperation();
    // undoLastOperation is started here without a future to wait on, so the end is seen from the
    // scanner becoming idle.
    ASSERT_TRUE(test::waitUntil([&] { return !scanner.isScanning(); }));
    EXPECT_EQ(scanner.activity().front().title(), "Undo complete");
    // One step for each of the two trashed files.
    EXPECT_NE(scanner.activity().front().detail().find("2 steps of Delete Duplicates undone"),
              std::string::npos)
        << scanner.activity().front().detail();
    EXPECT_EQ(scanner.activity().front().level(), ActivityItem::Level::success);
    EXPECT_FALSE(scanner.canUndo()) << "nothing left to offer until another operation runs";
    EXPECT_EQ(test::snapshotOf(tree.work()), before);
    // The restored files must also have left the Trash, not merely been copied back.
    EXPECT_EQ(test::trashEntries(tree.trash()), 0U);
}

TEST_F(UndoRunner, AStepThatCannotBeUndoneMakesItIncomplete) {
    FileScanner scanner;
    ASSERT_TRUE(waitFor(scanner.deleteDuplicates(roots())));
    // Takes one trashed file away behind the scanner's back. Its step can no longer be undone,
    // while that of other.txt still can, which gives the one and one in the message below.
    std::filesystem::remove(tree.trash() / "files" / "photo.jpg");
    ASSERT_TRUE(waitFor(scanner.undoOperation()));
    const ActivityItem& entry = scanner.activity().front();
    EXPECT_EQ(entry.title(), "Undo incomplete");
    EXPECT_EQ(entry.level(), ActivityItem::Level::warning);
    EXPECT_NE(entry.detail().find("1 step of Delete Duplicates undone, 1 could not be undone"),
              std::string::npos)
        << entry.detail();
    EXPECT_NE(entry.detail().find("is no longer in the Trash"), std::string::npos);
    ASSERT_TRUE(scanner.latestUndo());
    EXPECT_FALSE(scanner.latestUndo()->complete());
}

TEST_F(UndoRunner, AJournalThatCannotBeWrittenMovesNothing) {
    FileScanner scanner;
    // Imitates a failing system call: -1 with the reason in errno. It must be installed before the
    // run starts, as the journal is created before the first file is moved.
    scanner.sessionSettings().journal.calls.create = [](const Path&) {
        errno = ENOSPC;
        return -1;
    };
    ASSERT_TRUE(waitFor(scanner.deleteDuplicates(roots())));
    EXPECT_EQ(test::snapshotOf(tree.work()), before);
    EXPECT_EQ(test::trashEntries(tree.trash()), 0U);
    const ActivityItem& entry = scanner.activity().front();
    EXPECT_EQ(entry.level(), ActivityItem::Level::warning);
    EXPECT_NE(entry.detail().find("journal cannot be written"), std::string::npos)
        << entry.detail();
    EXPECT_NE(entry.detail().find("nothing was changed"), std::string::npos);
    EXPECT_FALSE(scanner.canUndo());
    EXPECT_FALSE(scanner.isScanning());
}

TEST_F(UndoRunner, AnotherOperationHoldingTheLockRefusesOrWaits) {
    std::error_code ec;
    // The test itself plays the other operation by holding the lock of the shared state folder.
    auto held = OperationLock::acquire(stateFolder(), {}, ec);
    ASSERT_TRUE(held);
    FileScanner scanner;
    // Without waiting, the run ends at once with a message while the lock is still held.
    scanner.sessionSettings().waitForOthers = false;
    ASSERT_TRUE(waitFor(scanner.deleteDuplicates(roots())));
    EXPECT_EQ(test::snapshotOf(tree.work()), before);
    EXPECT_NE(scanner.activity().front().detail().find("Another operation is running"),
              std::string::npos);

    scanner.sessionSettings().waitForOthers = true;
    bool told = false;
    QObject::connect(&scanner, &FileScanner::waitingForOtherOperation, &scanner,
                     [&] { told = true; });
    const QFuture<void> run = scanner.deleteDuplicates(roots());
    // Only after this signal is the run known to be blocked on the lock, so the snapshot below is
    // taken at a meaningful moment.
    ASSERT_TRUE(test::waitUntil([&] { return told; }));
    EXPECT_EQ(test::snapshotOf(tree.work()), before) << "nothing moves while it waits";
    // Releases the lock, which lets the waiting run go ahead. Before this line its future could
    // not finish.
    held.reset();
    ASSERT_TRUE(waitFor(run));
    EXPECT_EQ(tree.trashedNames().size(), 2U);
}

TEST_F(UndoRunner, AStoppedRunSaysSoAndCanBeUndone) {
    // Each number makes one pair in d and e with its own contents, so a complete run would trash
    // twelve files. There have to be enough for some to remain when the stop arrives.
    constexpr int groups = 12;
    for (int i = 0; i < groups; ++i) {
        tree.file("d/" + std::to_string(i), "copy " + std::to_string(i), fixtureTime(2));
        tree.file("e/" + std::to_string(i), "copy " + std::to_string(i), fixtureTime(1));
    }
    // The snapshot from SetUp lacks d and e, so it is taken again.
    before = test::snapshotOf(tree.work());
    test::FaultyFileSystem faulty;
    FileScanner scanner(faulty);
    faulty.beforeCall(test::FaultyFileSystem::Op::trashItem, [&](const Path&) {
        // The hook runs on a worker just before it trashes a file. The blocking call runs the stop
        // on the scanner's thread and holds the worker until it has taken effect. It relies on the
        // two threads being different, since a blocking queued call to its own thread would
        // deadlock, and on the waiting test still processing events.
        QMetaObject::invokeMethod(
            &scanner, [&] { scanner.stopOperation(); }, Qt::BlockingQueuedConnection);
    });
    ASSERT_TRUE(waitFor(scanner.deleteDuplicates({tree.path("d"), tree.path("e")})));
    // The steps acting when the stop came finish (one per worker at most); no other starts.
    EXPECT_GE(tree.trashedNames().size(), 1U);
    EXPECT_LT(tree.trashedNames().size(), static_cast<std::size_t>(groups));
    const ActivityItem& entry = scanner.activity().front();
    EXPECT_EQ(entry.title(), "Delete Duplicates stopped");
    EXPECT_EQ(entry.level(), ActivityItem::Level::warning);
    EXPECT_EQ(entry.detail().find("operation canceled"), std::string::npos)
        << "refused steps are no failures: " << entry.detail();
    const auto history = readHistory(journalFolder());
    ASSERT_FALSE(history.empty());
    // The journal records the stop as a state of its own, and the steps done until then can still
    // be undone.
    EXPECT_EQ(history.front().state, OperationState::cancelled);
    EXPECT_TRUE(scanner.canUndo());
    ASSERT_TRUE(waitFor(scanner.undoOperation()));
    EXPECT_EQ(scanner.activity().front().title(), "Undo complete");
    EXPECT_EQ(test::snapshotOf(tree.work()), before);
}

TEST_F(UndoRunner, AnInterruptedOperationFoundAtStartGetsOneWarning) {
    {
        FileScanner scanner;
        ASSERT_TRUE(waitFor(scanner.deleteDuplicates(roots())));
    }
    // The process was killed before its end record.
    const Path file = readHistory(journalFolder()).front().journal.file;
    std::string text = test::readFile(file);
    // Drops the last line. The search starts at size - 2 to skip the final newline and finds the
    // one before it; the + 1 keeps that one. For "a\nb\n" it starts at 2, finds 1 and leaves
    // "a\n".
    text.resize(text.rfind('\n', text.size() - 2) + 1);
    std::ofstream(file, std::ios::trunc) << text;

    FileScanner scanner;
    // Counted beforehand because a new scanner may already have entries; the report must add
    // exactly one.
    const std::size_t entries = scanner.activity().size();
    scanner.reportInterruptedOperation();
    ASSERT_EQ(scanner.activity().size(), entries + 1);
    EXPECT_EQ(scanner.activity().front().title(), "Interrupted operation found");
    EXPECT_EQ(scanner.activity().front().level(), ActivityItem::Level::warning);
    EXPECT_TRUE(scanner.canUndo());
    scanner.undoLastOperation();
    ASSERT_TRUE(test::waitUntil([&] { return !scanner.isScanning(); }));
    // The remaining records are enough to restore everything, even without the end record.
    EXPECT_EQ(test::snapshotOf(tree.work()), before);
}

} // namespace
} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fast_duplicates.h"
#include "core/grouping.h"
#include "core/journal/journal_history.h"
#include "core/journal/journaled_operation.h"
#include "core/journal/state_folder.h"
#include "core/journal/undo.h"
#include "core/latest_bills.h"
#include "core/merge.h"
#include "core/scan_organize.h"
#include "core/tree_snapshot.h"
#include "support/faulty_file_system.h"
#include "support/random_tree.h"
#include "support/temp_tree.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

namespace nuvato {
namespace {

using test::fixtureTime;
using test::snapshotOf;
using test::TempTree;
using test::trashEntries;

using Engine = std::function<void(const std::vector<Path>& roots, FileSystem& fs)>;

// Runs each engine on a temporary tree through a journal, undoes it from that journal and compares
// the tree with a snapshot taken before. The engines share one call signature; run hands them the
// journaled file system and returns the operation's id, which undo needs. An undo writes a journal
// of its own and can therefore be undone too. Further tests change files between run and undo, cut
// records out of a journal, make calls fail or cancel a run, and check that the different ways of
// reading the history agree.
constexpr double idleThreshold = 15552000;
constexpr std::int64_t largeThreshold = 104857600;

// The wrappers give the engines one signature, so tables can hold them and run can call any of
// them. Each passes on the file system it receives; that is how the journal gets between engine
// and disk.
const Engine deleteDuplicates = [](const std::vector<Path>& roots, FileSystem& fs) {
    executeFastDeleteDuplicates(roots, 4, fs);
};
const Engine scanOrganize = [](const std::vector<Path>& roots, FileSystem& fs) {
    executeLightningScanAndOrganize(roots, 4, idleThreshold, largeThreshold, fs);
};
const Engine group = [](const std::vector<Path>& roots, FileSystem& fs) {
    executeIntelligentGrouping(roots, 4, fs);
};
const Engine merge = [](const std::vector<Path>& roots, FileSystem& fs) {
    executeMergeComprehensive(roots, 4, fs);
};
const Engine latestBills = [](const std::vector<Path>& roots, FileSystem& fs) {
    executeLatestBillsEngine(roots, 4, fs);
};

// Holds the steps the tests share: run an engine, undo by id, damage a journal and look up a
// state. GoogleTest builds a new fixture object for each test, so the tree starts afresh every
// time.
class Undo : public ::testing::Test {
protected:
    // Runs the engine through a journal, as every run does, and returns the operation's id.
    std::string run(const Engine& engine, const std::vector<Path>& roots,
                    FileSystem& inner = localFileSystem(),
                    const std::function<void(JournaledOperation&)>& started = {}) {
        OperationHeader header;
        header.operation = "test";
        header.title = "Test Run";
        header.roots = roots;
        std::error_code ec;
        auto operation = JournaledOperation::start(header, inner, {}, ec);
        EXPECT_TRUE(operation) << ec.message();
        // EXPECT_TRUE doesn't end the function, so this return prevents the use of a null
        // operation. The empty id it returns belongs to no journal.
        if (!operation) {
            return {};
        }
        // Called after the operation exists and before the engine acts. A caller may keep a
        // pointer to the operation, but only until run returns, because the operation is destroyed
        // there.
        if (started) {
            started(*operation);
        }
        // The engine must get the operation's file system and not inner: changes made through
        // inner would leave no record and could not be undone.
        engine(roots, operation->fileSystem());
        // finish returns an error code, so false means that it succeeded.
        EXPECT_FALSE(operation->finish());
        return operation->header().id;
    }

    // Undoes through the real file system, even where the run itself went through a faulty one.
    UndoResult undo(const std::string& id) { return undoOperation(id, localFileSystem()); }

    // Drops the records a process killed just after the steps acted never wrote: every outcome
    // (long or short) and the end.
    void loseOutcomes(const std::string& id) {
        const Path file = journalFileOf(journalFolder(), id);
        std::ifstream in(file, std::ios::binary);
        std::string line;
        std::string kept;
        while (std::getline(in, line)) {
            // The tab is part of the comparison, so a line of another kind that merely begins with
            // one of these letters is kept. The records written before the steps acted stay in
            // place.
            if (!line.starts_with("O\t") && !line.starts_with("D\t") && !line.starts_with("E\t")) {
                kept += line + "\n";
            }
        }
        // The same file is truncated next, so all kept lines must be in memory by now.
        in.close();
        std::ofstream(file, std::ios::binary | std::ios::trunc) << kept;
    }

    // Reads the journals again on each call, so the state reflects undos made since the last one.
    // An unknown id is recorded as a failure; the value returned after that only satisfies the
    // return type.
    OperationState stateOf(const std::string& id) {
        for (const HistoryEntry& entry : readHistory(journalFolder())) {
            if (entry.id() == id) {
                return entry.state;
            }
        }
        ADD_FAILURE() << "no journal " << id;
        return OperationState::complete;
    }

    // Two groups of equal content, three pictures and two reports, plus one unique file. Run over
    // all three folders, the engine trashes three files: "Photos/copy of a.jpg", "Backup/a.jpg"
    // and "Backup/report.pdf". In each group the file with the largest fixtureTime argument stays.
    void duplicatesFixture() {
        tree.file("Photos/a.jpg", "same picture", fixtureTime(100));
        tree.file("Photos/copy of a.jpg", "same picture", fixtureTime(50));
        tree.file("Backup/a.jpg", "same picture", fixtureTime(10));
        tree.file("Docs/report.pdf", "report", fixtureTime(200));
        tree.file("Backup/report.pdf", "report", fixtureTime(20));
        tree.file("Docs/unique.txt", "unique", fixtureTime(30));
    }

    // Six loose files of different kinds and one that already lies in a subfolder. Organizing
    // Inbox moves files to category folders below "Inbox/Nuvato Organized", which the run creates
    // and an undo has to remove again.
    void looseFixture() {
        tree.file("Inbox/report.pdf", "report", fixtureTime(1));
        tree.file("Inbox/photo.jpg", "photo", fixtureTime(2));
        tree.file("Inbox/song.mp3", "song", fixtureTime(3));
        tree.file("Inbox/script.py", "code", fixtureTime(4));
        tree.file("Inbox/Invoice_March.pdf", "bill", fixtureTime(5));
        tree.file("Inbox/notes", "other", fixtureTime(6));
        tree.file("Inbox/Projects/plan.txt", "stays", fixtureTime(7));
    }

    TempTree tree;
};

TEST_F(Undo, EachEngineOnItsFixtureGivesBackTheStartingTree) {
    struct Case {
        const char* name;
        Engine engine;
        std::function<void(TempTree&)> fixture;
    };
    const std::vector<Case> cases = {
        {"Delete Duplicates", deleteDuplicates,
         [](TempTree& t) {
             // Equal content under two names in three folders, so that files are matched by
             // content and not by name.
             t.file("a/x.txt", "same", fixtureTime(3));
             t.file("b/x.txt", "same", fixtureTime(2));
             t.file("c/y.txt", "same", fixtureTime(1));
         }},
        {"Scan & Organize", scanOrganize,
         [](TempTree& t) {
             // The category folder already holds a photo.jpg, so the loose one meets a taken name.
             // The undo must bring back the loose file and leave the older one, with its folders,
             // where they were.
             t.file("report.pdf", "r", fixtureTime(1));
             t.file("photo.jpg", "p", fixtureTime(2));
             t.file("Nuvato Organized/Images/photo.jpg", "older", fixtureTime(3));
         }},
        {"Group", group,
         [](TempTree& t) {
             t.file("IMG_0001.jpg", "1", fixtureTime(1));
             t.file("IMG_0002.jpg", "2", fixtureTime(2));
             t.file("Invoice March.pdf", "3", fixtureTime(3));
             t.file("Invoice April.pdf", "4", fixtureTime(4));
         }},
        {"Merge", merge,
         [](TempTree& t) {
             // The album and its copy hold the same two files, and x.txt exists in both folders
             // with equal content, so there are whole folders as well as single files to merge.
             t.file("A/album/1.jpg", "one", fixtureTime(1));
             t.file("A/album/2.jpg", "two", fixtureTime(2));
             t.file("B/album copy/1.jpg", "one", fixtureTime(1));
             t.file("B/album copy/2.jpg", "two", fixtureTime(2));
             t.file("B/x.txt", "dup", fixtureTime(5));
             t.file("A/x.txt", "dup", fixtureTime(6));
         }},
        {"Latest Bills", latestBills,
         [](TempTree& t) {
             // Two bills for the same month and one for another, giving the engine both a choice
             // between versions and a bill without a rival.
             t.file("Electricity Bill March 2024.pdf", "first", fixtureTime(1));
             t.file("Electricity Bill March 2024 (1).pdf", "second", fixtureTime(2));
             t.file("Electricity Bill April 2024.pdf", "april", fixtureTime(3));
         }},
    };
    for (const Case& c : cases) {
        // A fresh tree for each case, so nothing an earlier engine left behind enters the snapshot
        // or the Trash count.
        TempTree local;
        c.fixture(local);
        const auto before = snapshotOf(local.work());
        const std::string id = run(c.engine, {local.work()});
        // Guards against an empty proof: an engine that did nothing would pass the comparison
        // after the undo.
        EXPECT_NE(snapshotOf(local.work()), before) << c.name << ": the fixture must change";
        const UndoResult result = undoOperation(id, localFileSystem());
        EXPECT_TRUE(result.complete()) << c.name;
        EXPECT_TRUE(result.notUndone.empty()) << c.name << ": " << result.notUndone.size();
        EXPECT_EQ(snapshotOf(local.work()), before) << c.name;
        // Restoring has to take items out of the Trash; a copy left there would otherwise go
        // unnoticed.
        EXPECT_EQ(trashEntries(local.trash()), 0U) << c.name;
    }
}

TEST_F(Undo, RandomTreesComeBackExactlyForEveryEngine) {
    const std::vector<std::pair<const char*, Engine>> engines = {
        {"Scan & Organize", scanOrganize},
        {"Group", group},
        {"Delete Duplicates", deleteDuplicates},
        {"Merge", merge},
        {"Latest Bills", latestBills}};
    // Four seeds for each of five engines make twenty trees. The seed appears in the messages to
    // tell which tree failed.
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        for (const auto& [name, engine] : engines) {
            TempTree local;
            const Path base = local.path("tree");
            std::filesystem::create_directories(base);
            const test::RandomTree random = test::makeRandomTree(base, seed);
            // Taken over the whole base and not just over the chosen roots, so a change outside
            // the roots would be noticed too.
            const auto before = snapshotOf(base);
            const std::string id = run(engine, random.roots);
            const UndoResult result = undoOperation(id, localFileSystem());
            EXPECT_TRUE(result.complete()) << name << " seed " << seed;
            // Each problem becomes a failure of its own, naming the path and the reason, which a
            // plain count would hide.
            for (const UndoProblem& problem : result.notUndone) {
                ADD_FAILURE() << name << " seed " << seed << ": " << problem.path << " "
                              << problem.reason;
            }
            EXPECT_EQ(snapshotOf(base), before) << name << " seed " << seed;
            EXPECT_EQ(trashEntries(local.trash()), 0U) << name << " seed " << seed;
        }
    }
}

TEST_F(Undo, WhatTheUserChangedSinceStaysAndIsReported) {
    looseFixture();
    duplicatesFixture();
    // Run before the edits below, because each of them disturbs something this run produced or a
    // place it emptied.
    const std::string organized = run(scanOrganize, {tree.path("Inbox")});
    const Path images = tree.path("Inbox/Nuvato Organized/Images");
    const Path documents = tree.path("Inbox/Nuvato Organized/Documents");
    // Modified after the run: stays where the run put it.
    tree.file("Inbox/Nuvato Organized/Code/script.py", "edited since");
    // A new file in a category folder: the folder stays, with its file.
    tree.file("Inbox/Nuvato Organized/Images/new.png", "new");
    // The place a moved item came from is taken again.
    tree.file("Inbox/report.pdf", "another report");

    const UndoResult result = undo(organized);
    // Not complete, since the edited script and the folder with the new file remain. The items
    // that were left alone are still taken back.
    EXPECT_FALSE(result.complete());
    EXPECT_EQ(tree.read("Inbox/photo.jpg"), "photo");
    EXPECT_EQ(tree.read("Inbox/report.pdf"), "another report");
    // The old place is occupied by a file of the user, which must not be overwritten. The
    // returning item takes a free name beside it, and renamed records both the wanted and the
    // actual path.
    EXPECT_EQ(tree.read("Inbox/report (2).pdf"), "report");
    ASSERT_EQ(result.renamed.size(), 1U);
    EXPECT_EQ(result.renamed[0].original, tree.path("Inbox/report.pdf"));
    EXPECT_EQ(result.renamed[0].placedAt, tree.path("Inbox/report (2).pdf"));
    EXPECT_EQ(tree.read("Inbox/Nuvato Organized/Code/script.py"), "edited since");
    EXPECT_FALSE(tree.exists("Inbox/script.py"));
    EXPECT_EQ(tree.read("Inbox/Nuvato Organized/Images/new.png"), "new");
    EXPECT_FALSE(std::filesystem::exists(documents)) << "emptied folders of the run go";

    std::set<Path> reported;
    // A file is reported under the path it should have returned to, not the one where it now lies;
    // a kept folder is reported under its own path. The checks below use contains, so further
    // reports are allowed.
    for (const UndoProblem& problem : result.notUndone) {
        reported.insert(problem.path);
        EXPECT_FALSE(problem.reason.empty());
    }
    EXPECT_TRUE(reported.contains(tree.path("Inbox/script.py")));
    EXPECT_TRUE(reported.contains(images));

    // A trashed item removed from the Trash cannot come back; the others do.
    const std::string deduplicated =
        run(deleteDuplicates, {tree.path("Photos"), tree.path("Docs"), tree.path("Backup")});
    const auto trashed = tree.trashedNames();
    ASSERT_EQ(trashed.size(), 3U);
    // Takes away one of the three trashed files by hand, the one that came from Backup.
    std::filesystem::remove(tree.trash() / "files" / "report.pdf");
    const UndoResult second = undo(deduplicated);
    ASSERT_EQ(second.notUndone.size(), 1U);
    EXPECT_EQ(second.notUndone[0].path, tree.path("Backup/report.pdf"));
    EXPECT_EQ(second.notUndone[0].reason, "is no longer in the Trash");
    EXPECT_EQ(tree.read("Photos/copy of a.jpg"), "same picture");
    EXPECT_EQ(tree.read("Backup/a.jpg"), "same picture");
    // Three were trashed and one is lost, so two steps are undone. A step that can't be undone
    // doesn't hold up the others.
    EXPECT_EQ(second.stepsUndone, 2);
}

// Follows one operation through four calls: undone, a second undo without effect, the undo undone,
// and the operation undone once more. The tree has to switch exactly between the two snapshots.
TEST_F(Undo, TwiceDoesNothingTheSecondTimeAndAnUndoCanBeUndone) {
    duplicatesFixture();
    const auto before = snapshotOf(tree.work());
    const std::string id =
        run(deleteDuplicates, {tree.path("Photos"), tree.path("Docs"), tree.path("Backup")});
    const auto after = snapshotOf(tree.work());
    ASSERT_NE(after, before);

    const UndoResult first = undo(id);
    EXPECT_TRUE(first.complete());
    EXPECT_EQ(first.stepsUndone, 3);
    EXPECT_EQ(snapshotOf(tree.work()), before);
    EXPECT_EQ(stateOf(id), OperationState::undone);

    const UndoResult again = undo(id);
    // The operation is already marked undone, so no step is tried and no new journal appears in
    // the history.
    EXPECT_TRUE(again.nothingToUndo);
    EXPECT_EQ(again.stepsUndone, 0);
    EXPECT_TRUE(again.undoId.empty()) << "nothing done, no journal";
    EXPECT_EQ(snapshotOf(tree.work()), before);

    // Undoing the undo trashes the copies again; then the operation can be undone once more.
    const UndoResult redo = undo(first.undoId);
    EXPECT_TRUE(redo.complete());
    EXPECT_EQ(redo.stepsUndone, 3);
    EXPECT_EQ(snapshotOf(tree.work()), after);
    EXPECT_EQ(tree.trashedNames().size(), 3U);
    EXPECT_EQ(stateOf(first.undoId), OperationState::undone);
    // Undoing the undo changes the state of both: the undo now counts as undone, and the operation
    // as complete, which is what allows the last call below.
    EXPECT_EQ(stateOf(id), OperationState::complete);

    const UndoResult last = undo(id);
    EXPECT_TRUE(last.complete());
    EXPECT_EQ(last.stepsUndone, 3);
    EXPECT_EQ(snapshotOf(tree.work()), before);
    EXPECT_EQ(trashEntries(tree.trash()), 0U);
}

// Undoing second adds a newer journal, the undo itself, yet the default moves back to first. With
// both undone there is no target at all.
TEST_F(Undo, TheDefaultIsTheNewestOperationNeitherUndoneNorAnUndo) {
    duplicatesFixture();
    looseFixture();
    const std::string first = run(deleteDuplicates, {tree.path("Photos"), tree.path("Backup")});
    const std::string second = run(scanOrganize, {tree.path("Inbox")});
    EXPECT_EQ(defaultUndoTarget(readHistory(journalFolder())), second);
    const UndoResult undone = undo(second);
    ASSERT_TRUE(undone.complete());
    EXPECT_EQ(defaultUndoTarget(readHistory(journalFolder())), first);
    ASSERT_TRUE(undo(first).complete());
    EXPECT_EQ(defaultUndoTarget(readHistory(journalFolder())), std::nullopt);
    // An id without a journal gives an error in the result and changes nothing.
    EXPECT_EQ(undo("20000101-000000-00000000").error, std::errc::no_such_file_or_directory);
}

TEST_F(Undo, OneOperationsJournalsReadAloneAgreeWithTheWholeHistory) {
    duplicatesFixture();
    looseFixture();
    // Compares the reading of one operation's journals with the full history, at each stage and
    // for each entry. The stage appears in the messages because the same checks run five times.
    const auto agree = [](const char* stage) {
        const std::vector<HistoryEntry> whole = readHistory(journalFolder());
        EXPECT_EQ(newestUndoableOperation(journalFolder()), defaultUndoTarget(whole)) << stage;
        for (const HistoryEntry& entry : whole) {
            // The operation and every undo whose chain of undone operations leads to it.
            std::set<std::string> family{entry.id()};
            // One pass has to be enough for a whole chain, so an operation must be met before the
            // undo that names it. That is the reason for the reverse walk.
            for (auto it = whole.rbegin(); it != whole.rend(); ++it) {
                if (family.contains(it->journal.header.undoOf)) {
                    family.insert(it->id());
                }
            }
            std::set<std::string> read;
            for (const HistoryEntry& part : readHistoryOf(journalFolder(), entry.id())) {
                read.insert(part.id());
                // States can depend on other journals, so a partial reading must arrive at the
                // same state as the full one.
                const auto same = std::find_if(whole.begin(), whole.end(),
                                               [&](const auto& e) { return e.id() == part.id(); });
                ASSERT_NE(same, whole.end()) << stage;
                EXPECT_EQ(part.state, same->state) << stage << " " << part.id();
                EXPECT_EQ(part.journal.steps.size(), same->journal.steps.size()) << stage;
            }
            // Comparing whole sets finds a journal that is missing as well as one that doesn't
            // belong to this operation.
            EXPECT_EQ(read, family) << stage << " " << entry.id();
        }
    };
    const std::string first = run(deleteDuplicates, {tree.path("Photos"), tree.path("Backup")});
    const std::string second = run(scanOrganize, {tree.path("Inbox")});
    agree("two runs");
    const UndoResult undone = undo(second);
    ASSERT_TRUE(undone.complete());
    agree("second undone");
    // Lengthens the chain: after this second stands again, with an undo and the undo of that undo
    // behind it. The next call adds another undo, so second then leads a family of four journals,
    // while first is still alone.
    ASSERT_TRUE(undo(undone.undoId).complete());
    agree("its undo undone");
    ASSERT_TRUE(undo(second).complete());
    agree("second undone again");
    ASSERT_TRUE(undo(first).complete());
    agree("both undone");
}

TEST_F(Undo, StepsWithoutOutcomeAreFoundByIdentity) {
    duplicatesFixture();
    looseFixture();
    const auto before = snapshotOf(tree.work());
    const std::string trashing =
        run(deleteDuplicates, {tree.path("Photos"), tree.path("Docs"), tree.path("Backup")});
    const std::string moving = run(scanOrganize, {tree.path("Inbox")});
    // From here the journals hold intents without outcomes. The undo can't read what happened and
    // has to find out from the files whether and where each step took effect.
    loseOutcomes(trashing);
    loseOutcomes(moving);
    EXPECT_EQ(stateOf(moving), OperationState::interrupted);

    // A trashing that wrote its info file but never moved its item leaves that file behind.
    const Path stray = tree.trash() / "info" / "unique.txt.trashinfo";
    // Written by hand in the form the Trash uses, with the original path, while the item itself
    // never left Docs.
    std::ofstream(stray) << "[Trash Info]\nPath=" << tree.path("Docs/unique.txt").native()
                         << "\nDeletionDate=2026-01-01T00:00:00\n";
    std::string strayId;
    {
        // Its step: the intent went out, the trashing did not complete, the process died.
        test::FaultyFileSystem failing;
        // Makes the trashing fail after the operation has recorded its intent, so the file stays
        // where it is.
        failing.failAll(test::FaultyFileSystem::Op::trashItem, std::errc::interrupted);
        OperationHeader header;
        header.operation = "delete-duplicates";
        header.title = "Delete Duplicates";
        std::error_code ec;
        auto operation = JournaledOperation::start(header, failing, {}, ec);
        ASSERT_TRUE(operation);
        // A true value is an error code that is set, which is the expected failure here.
        EXPECT_TRUE(operation->fileSystem().trashItem(tree.path("Docs/unique.txt")));
        // Copied out because the operation is destroyed at the end of this block, without finish
        // having been called.
        strayId = operation->header().id;
    }
    // Removes any outcome the failed call recorded, so that only the intent is left, as after a
    // sudden end.
    loseOutcomes(strayId);
    const UndoResult strayOnly = undo(strayId);
    // The item is still in its place, so there is nothing to restore, and that isn't reported as a
    // problem either.
    EXPECT_TRUE(strayOnly.nothingToUndo);
    EXPECT_TRUE(strayOnly.notUndone.empty());
    EXPECT_FALSE(std::filesystem::exists(stray)) << "the stray info file is removed";

    // The later run is undone first. Each undo looks only at the steps in its own journal.
    const UndoResult moved = undo(moving);
    EXPECT_TRUE(moved.complete());
    const UndoResult trashed = undo(trashing);
    EXPECT_TRUE(trashed.complete());
    EXPECT_EQ(trashed.stepsUndone, 3);
    EXPECT_EQ(snapshotOf(tree.work()), before);
    EXPECT_EQ(trashEntries(tree.trash()), 0U);
}

TEST_F(Undo, StepsTakenBackAtOnceEachNameTheStepTheyUndo) {
    // Odd numbers become text files and even ones pictures, which gives two category folders and
    // enough steps for eight workers to overlap.
    for (int i = 0; i < 300; ++i) {
        tree.file("Inbox/item" + std::to_string(i) + (i % 2 ? ".txt" : ".jpg"), std::to_string(i),
                  fixtureTime(i));
    }
    // Occupies the name that item1.txt would get, so this one move ends at another destination
    // than planned. The checks below must therefore use the recorded outcome.
    tree.file("Inbox/Nuvato Organized/Documents/item1.txt", "there before", fixtureTime(1));
    const auto before = snapshotOf(tree.work());
    const std::string id = run(scanOrganize, {tree.path("Inbox")});

    UndoOptions options;
    options.workers = 8;
    const UndoResult result = undoOperation(id, localFileSystem(), options);
    EXPECT_TRUE(result.complete());
    EXPECT_EQ(snapshotOf(tree.work()), before);

    // Returns a copy, because the history read here is gone when the lambda ends.
    const auto journalOf = [](const std::string& operation) {
        for (HistoryEntry& entry : readHistory(journalFolder())) {
            if (entry.id() == operation) {
                return entry.journal;
            }
        }
        ADD_FAILURE() << "no journal " << operation;
        return JournalContents{};
    };
    // Hides the fixture's run from here on. It must outlive ranSteps, which points into its steps.
    const JournalContents run = journalOf(id);
    std::map<std::uint64_t, const JournalStep*> ranSteps;
    for (const JournalStep& step : run.steps) {
        // Steps that failed or have no outcome changed nothing that the journal confirms, so no
        // undoing step is expected for them.
        if (step.outcome && step.outcome->done) {
            ranSteps[step.intent.step.number] = &step;
        }
    }
    // Every step of the run taken back exactly once, each by a write that names it.
    std::set<std::uint64_t> undone;
    // The temporary journal lives until the loop ends, because the range binds directly to its
    // member.
    for (const JournalStep& step : journalOf(result.undoId).steps) {
        const std::uint64_t number = step.intent.undoes;
        ASSERT_TRUE(ranSteps.contains(number)) << step.intent.step.source;
        // The insertion reports false for a number seen before, which would mean that two workers
        // had taken back the same step.
        EXPECT_TRUE(undone.insert(number).second) << number;
        const Step& ran = ranSteps.at(number)->intent.step;
        const Step& back = step.intent.step;
        // A move is reversed from where the item really landed to where it came from; the creation
        // of a folder is reversed by its removal. No other kind of step is expected from this
        // engine.
        if (ran.action == StepAction::move) {
            EXPECT_EQ(back.source, ranSteps.at(number)->outcome->destination);
            EXPECT_EQ(back.destination, ran.source);
        } else {
            EXPECT_EQ(ran.action, StepAction::createFolder);
            EXPECT_EQ(back.action, StepAction::removeFolder);
            EXPECT_EQ(back.source, ran.source);
        }
    }
    // Each number above exists in ranSteps and occurs once, so equal sizes mean that no step was
    // left out.
    EXPECT_EQ(undone.size(), ranSteps.size());
}

TEST_F(Undo, ACancelledRunEndsCancelledAndIsUndone) {
    for (int i = 0; i < 8; ++i) {
        tree.file("a/f" + std::to_string(i), "content " + std::to_string(i), fixtureTime(10));
        tree.file("b/f" + std::to_string(i), "content " + std::to_string(i), fixtureTime(5));
    }
    const auto before = snapshotOf(tree.work());
    test::FaultyFileSystem faulty;
    // Set by the hook given to run, since the operation is created inside it. The callback below
    // uses it only while the engine runs, when it is valid.
    JournaledOperation* running = nullptr;
    faulty.beforeCall(test::FaultyFileSystem::Op::trashItem, [&](const Path&) {
        // The count already includes the call about to be made, so the stop is requested just
        // before the third trashing acts.
        if (faulty.calls(test::FaultyFileSystem::Op::trashItem) == 3) {
            running->requestStop();
        }
    });
    // The engine gets 1 instead of 4 here, so that trashings don't overlap; otherwise more than
    // three could be under way when the stop arrives.
    const std::string id = run([](const std::vector<Path>& roots,
                                  FileSystem& fs) { executeFastDeleteDuplicates(roots, 1, fs); },
                               {tree.path("a"), tree.path("b")}, faulty,
                               [&](JournaledOperation& operation) { running = &operation; });
    // A cancelled run still ends properly: finish succeeds, and the state differs from that of an
    // interrupted one.
    EXPECT_EQ(stateOf(id), OperationState::cancelled);
    EXPECT_EQ(faulty.calls(test::FaultyFileSystem::Op::trashItem), 3U)
        << "the step acting when the stop came finishes; no later one starts";
    EXPECT_EQ(tree.trashedNames().size(), 3U);
    // Only the three steps that were done are taken back, and that alone counts as complete.
    EXPECT_TRUE(undo(id).complete());
    EXPECT_EQ(snapshotOf(tree.work()), before);
    EXPECT_EQ(trashEntries(tree.trash()), 0U);
}

// A summary lists an operation without its steps, yet header, state, number of steps done and
// presence of an end must equal those of the full reading.
TEST_F(Undo, TheListingWithoutStepsAgreesWithTheWholeHistory) {
    duplicatesFixture();
    looseFixture();
    const auto agree = [](const char* stage) {
        const std::vector<HistoryEntry> whole = readHistory(journalFolder());
        const std::vector<HistorySummary> listed = readHistorySummaries(journalFolder());
        // Asserted first because the loop uses one index for both lists, which also requires them
        // to be in the same order.
        ASSERT_EQ(listed.size(), whole.size()) << stage;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(listed[i].journal.header, whole[i].journal.header) << stage;
            EXPECT_EQ(listed[i].state, whole[i].state) << stage << " " << whole[i].id();
            EXPECT_EQ(listed[i].journal.stepsDone(), whole[i].journal.stepsDone()) << stage;
            EXPECT_EQ(listed[i].journal.end.has_value(), whole[i].journal.end.has_value()) << stage;
            // Loads the steps for a single summary afterwards; the result must match the entry
            // from the full history.
            const auto full = withSteps(listed[i]);
            ASSERT_TRUE(full) << stage;
            EXPECT_EQ(full->state, whole[i].state) << stage;
            EXPECT_EQ(full->journal.steps.size(), whole[i].journal.steps.size()) << stage;
        }
    };
    const std::string first = run(deleteDuplicates, {tree.path("Photos"), tree.path("Backup")});
    const std::string second = run(scanOrganize, {tree.path("Inbox")});
    agree("two runs");
    const UndoResult undone = undo(second);
    ASSERT_TRUE(undone.complete());
    agree("second undone");
    ASSERT_TRUE(undo(undone.undoId).complete());
    agree("its undo undone");
    // Takes away the records that tell how many steps were done and whether the run ended, so both
    // readings must judge a journal that breaks off. Second stands again at this point, because
    // its undo has been undone.
    loseOutcomes(second);
    agree("second as if killed");
    ASSERT_TRUE(undo(first).complete());
    agree("first undone");
}

} // namespace
} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fast_duplicates.h"
#include "core/removal_check.h"
#include "support/faulty_file_system.h"
#include "support/recording_file_system.h"
#include "support/temp_tree.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <pthread.h>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace nuvato {
namespace {

using test::FaultyFileSystem;
using test::fixtureTime;
using test::TempTree;
using Op = FaultyFileSystem::Op;

// Runs the removal of duplicates on temporary trees and checks both the returned counts and what
// is left on disk. A test lays out files whose size, content seed and modification time decide
// which are copies and which one stays, then starts the engine through run(). For faults, a
// FaultyFileSystem stands between the engine and the disk; its errors and hooks are keyed by
// operation and path and must be set before the run starts. A hook changes a file at a chosen
// moment, such as after hashing and just before the check that precedes removal. Larger
// fixtureTime arguments are later times, so the largest one marks the newest copy.
constexpr std::int64_t testWorkers = 4;

// The defaults are the real disk and no progress sink. The worker count is fixed here, so the test
// of the worker limit calls the engine directly with its own count.
FastDuplicateResult run(const std::vector<Path>& roots, FileSystem& fs = localFileSystem(),
                        ProgressSink* sink = nullptr) {
    return executeFastDeleteDuplicates(roots, testWorkers, fs, sink);
}

// The main path on disk: the newest copy of each set stays where it is, the others are in the
// isolated Trash with a trashinfo that names where they came from; everything that is no
// candidate is left alone.
TEST(FastDuplicates, KeepsNewestCopyAndTrashesTheOthers) {
    TempTree tree;
    tree.sizedFile("docs/report.pdf", 10000, 1, fixtureTime(300));
    tree.sizedFile("backup/report.pdf", 10000, 1, fixtureTime(200));
    tree.sizedFile("backup/old/report copy.pdf", 10000, 1, fixtureTime(100));
    tree.sizedFile("unique.txt", 10000, 2, fixtureTime(900)); // same size, other contents
    tree.sizedFile("photos/a.jpg", 5000, 3, fixtureTime(10));
    tree.sizedFile("photos/b.jpg", 5000, 3, fixtureTime(20));
    tree.file("empty 1.txt");
    tree.file("empty 2.txt");
    tree.symlink("link.pdf", tree.path("docs/report.pdf"));
    // Same contents as the report set and older than each of its members: if the walk reached this
    // file or the one in the package below, it would be trashed and the counts would be off.
    tree.sizedFile(".hidden/report.pdf", 10000, 1, fixtureTime(1));
    tree.sizedFile("Tool.app/Contents/report.pdf", 10000, 1, fixtureTime(1));

    const FastDuplicateResult result = run({tree.work()});

    // Three visible report copies, unique.txt and two photos make 6. The empty files, the link,
    // the hidden copy and the one inside the package are not counted.
    EXPECT_EQ(result.filesExamined, 6);
    EXPECT_EQ(result.foldersExamined, 6); // the root, docs, backup, backup/old, photos, Tool.app
    EXPECT_EQ(result.bytesScanned, 4 * 10000 + 2 * 5000);
    EXPECT_EQ(result.duplicatesFound, 3);
    EXPECT_EQ(result.duplicatesTrashed, 3);
    // One for each set, the reports and the photos; unique.txt belongs to no set and so is not
    // counted as retained.
    EXPECT_EQ(result.newestRetained, 2);
    // Two report copies of 10000 bytes and one photo of 5000 give 25000; the copies that stay add
    // nothing.
    EXPECT_EQ(result.reclaimedBytes, 2 * 10000 + 5000);
    EXPECT_EQ(result.warningCount, 0);

    EXPECT_TRUE(tree.exists("docs/report.pdf"));
    EXPECT_TRUE(tree.exists("photos/b.jpg"));
    EXPECT_TRUE(tree.exists("unique.txt"));
    EXPECT_TRUE(tree.exists("empty 1.txt"));
    EXPECT_TRUE(tree.exists("empty 2.txt"));
    EXPECT_TRUE(tree.exists("link.pdf"));
    EXPECT_TRUE(tree.exists(".hidden/report.pdf"));
    EXPECT_TRUE(tree.exists("Tool.app/Contents/report.pdf"));
    EXPECT_FALSE(tree.exists("backup/report.pdf"));
    EXPECT_FALSE(tree.exists("backup/old/report copy.pdf"));
    EXPECT_FALSE(tree.exists("photos/a.jpg"));

    const auto trashed = tree.trashedNames();
    // Must stop here on a wrong size, for the checks below look up single names: report.pdf,
    // report copy.pdf and a.jpg are expected.
    ASSERT_EQ(trashed.size(), 3u);
    EXPECT_TRUE(std::count(trashed.begin(), trashed.end(), "a.jpg") == 1);
    EXPECT_TRUE(std::count(trashed.begin(), trashed.end(), "report copy.pdf") == 1);
    EXPECT_NE(tree.trashInfo("a.jpg").find("photos/a.jpg"), std::string::npos);
}

// One row of the table below: a tree to build and the outcome expected from one run over it. The
// length of the trashed list also serves as the expected duplicatesTrashed and as the expected
// number of items in the Trash, so a row need not state them.
struct EdgeCase {
    const char* name;
    std::function<void(TempTree&)> build;
    std::vector<std::string> kept;    // relative to work(), still there afterwards
    std::vector<std::string> trashed; // relative to work(), gone afterwards
    // Counts candidates, not directory entries: three empty files give 0, and a file with two
    // symbolic links to it gives 1.
    std::int64_t filesExamined;
    // Copies beyond the one that stays, so a set of three counts 2.
    std::int64_t duplicatesFound;
};

TEST(FastDuplicates, EdgeCases) {
    const std::vector<EdgeCase> cases = {
        {"the later modification stays",
         [](TempTree& t) {
             t.sizedFile("older.txt", 3000, 7, fixtureTime(10));
             t.sizedFile("newer.txt", 3000, 7, fixtureTime(20));
         },
         {"newer.txt"},
         {"older.txt"},
         2,
         1},
        {"equal times: the first name in file-manager order stays",
         [](TempTree& t) {
             // With equal times only the name can decide. The expected winner, copy 1.txt, is
             // created last, so the order of creation cannot be what makes the row pass.
             t.sizedFile("copy 10.txt", 3000, 7, fixtureTime(5));
             t.sizedFile("copy 2.txt", 3000, 7, fixtureTime(5));
             t.sizedFile("copy 1.txt", 3000, 7, fixtureTime(5));
         },
         {"copy 1.txt"},
         {"copy 2.txt", "copy 10.txt"},
         3,
         2},
        {"equal head and tail, different middles",
         [](TempTree& t) {
             // 12388 bytes, a little over three blocks of 4096, so there is a middle that belongs
             // to neither the first nor the last block.
             std::string a(3 * 4096 + 100, 'x');
             std::string b = a;
             // The one differing byte is at offset 4146. The 4146 bytes before it and the 8241
             // after it are equal, so comparing just the first and last blocks would take the
             // files for copies and trash a.bin.
             b[4096 + 50] = 'y';
             t.file("a.bin", a, fixtureTime(1));
             t.file("b.bin", b, fixtureTime(2));
         },
         {"a.bin", "b.bin"},
         {},
         2,
         0},
        {"empty files are never candidates",
         [](TempTree& t) {
             t.file("e1.txt", "", fixtureTime(1));
             t.file("e2.txt", "", fixtureTime(2));
             t.file("e3.txt", "", fixtureTime(3));
         },
         {"e1.txt", "e2.txt", "e3.txt"},
         {},
         0,
         0},
        {"a link is no copy of its target",
         [](TempTree& t) {
             t.sizedFile("target.txt", 3000, 7, fixtureTime(1));
             // One relative and one absolute link, since both forms must be left out. If a link
             // were followed, its target would appear as a second candidate with the same
             // contents.
             t.symlink("link.txt", "target.txt");
             t.symlink("absolute link.txt", t.path("target.txt"));
         },
         {"target.txt", "link.txt", "absolute link.txt"},
         {},
         1,
         0},
        {"a folder with one file",
         [](TempTree& t) { t.sizedFile("only/one.txt", 3000, 7, fixtureTime(1)); },
         {"only/one.txt"},
         {},
         1,
         0},
        {"hidden files and package insides are not examined",
         [](TempTree& t) {
             // The visible file is the oldest of the four. Were any of the others examined, this
             // one would be trashed, which the kept list would show.
             t.sizedFile("visible.txt", 3000, 7, fixtureTime(1));
             t.sizedFile(".hidden.txt", 3000, 7, fixtureTime(2));
             t.sizedFile(".cache/copy.txt", 3000, 7, fixtureTime(3));
             t.sizedFile("Tool.app/Contents/copy.txt", 3000, 7, fixtureTime(4));
         },
         {"visible.txt", ".hidden.txt", ".cache/copy.txt", "Tool.app/Contents/copy.txt"},
         {},
         1,
         0},
        {"files of equal size and different contents",
         [](TempTree& t) {
             // Two pairs of equal size, one large and one small, with a different seed for each
             // file. Equal size makes files worth comparing but must not be enough to call them
             // copies.
             t.sizedFile("a.txt", 9000, 1, fixtureTime(1));
             t.sizedFile("b.txt", 9000, 2, fixtureTime(2));
             t.sizedFile("c.txt", 100, 3, fixtureTime(3));
             t.sizedFile("d.txt", 100, 4, fixtureTime(4));
         },
         {"a.txt", "b.txt", "c.txt", "d.txt"},
         {},
         4,
         0},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each row, so files and trashed items of an earlier row cannot count in a
        // later one.
        TempTree tree;
        c.build(tree);
        const FastDuplicateResult result = run({tree.work()});
        EXPECT_EQ(result.filesExamined, c.filesExamined);
        EXPECT_EQ(result.duplicatesFound, c.duplicatesFound);
        EXPECT_EQ(result.duplicatesTrashed, static_cast<std::int64_t>(c.trashed.size()));
        EXPECT_EQ(result.warningCount, 0);
        for (const auto& name : c.kept) {
            EXPECT_TRUE(tree.exists(name)) << name;
        }
        for (const auto& name : c.trashed) {
            EXPECT_FALSE(tree.exists(name)) << name;
        }
        // The checks by name cover just the listed files; the size of the Trash also shows that
        // nothing unlisted went there.
        EXPECT_EQ(tree.trashedNames().size(), c.trashed.size());
    }
}

TEST(FastDuplicates, RefusesSystemRootsWithOneWarningEach) {
    for (const char* root : {"/", "/usr", "/usr/local/share"}) {
        SCOPED_TRACE(root);
        FaultyFileSystem fs;
        // Not const, because its failures are taken out below before the rest is compared.
        FastDuplicateResult result = run({root}, fs);
        // The refused root is named with its reason.
        ASSERT_EQ(result.failures.size(), 1U);
        EXPECT_EQ(result.failures[0].path, Path(root));
        // Once the failure has been checked, emptying the list lets the whole result be compared
        // with one that holds a single warning and defaults elsewhere. Any other counter that
        // moved would make them differ.
        result.failures.clear();
        EXPECT_EQ(result, (FastDuplicateResult{.warningCount = 1}));
        EXPECT_EQ(fs.calls(Op::walk), 0u); // nothing read
    }
}

// The home Trash of the freedesktop.org specification is never walked, so nothing in it is
// trashed a second time.
TEST(FastDuplicates, NeverWalksTheTrash) {
    TempTree tree;
    tree.sizedFile("a.txt", 3000, 7, fixtureTime(1));
    tree.sizedFile("b.txt", 3000, 7, fixtureTime(2));
    ASSERT_EQ(run({tree.work()}).duplicatesTrashed, 1);
    ASSERT_EQ(tree.trashedNames().size(), 1u);
    // The first run trashed a.txt, the older one. Copying it puts two files with equal contents in
    // the Trash, a pair that would count as duplicates if the folder were walked.
    std::filesystem::copy_file(tree.trash() / "files" / "a.txt", tree.trash() / "files" / "c.txt");

    // The Trash folder is chosen as the root itself, the most direct way to reach it, and still
    // nothing in it is examined.
    const FastDuplicateResult inTrash = run({tree.trash() / "files"});
    EXPECT_EQ(inTrash.filesExamined, 0);
    EXPECT_EQ(inTrash.duplicatesTrashed, 0);
    EXPECT_EQ(tree.trashedNames().size(), 2u);
}

// --- One item is one candidate, however many paths reach it ---

TEST(FastDuplicates, TheSameFolderChosenTwiceIsWalkedOnce) {
    TempTree tree;
    tree.sizedFile("only copy.txt", 3000, 7, fixtureTime(1));
    // Another size and seed than the first file, so the two cannot be copies of each other. A
    // duplicate could come only from meeting the same file twice.
    tree.sizedFile("sub/only copy 2.txt", 4000, 8, fixtureTime(1));

    const FastDuplicateResult result = run({tree.work(), tree.work()});
    EXPECT_EQ(result.filesExamined, 2);
    EXPECT_EQ(result.foldersExamined, 2);
    EXPECT_EQ(result.duplicatesFound, 0);
    EXPECT_TRUE(tree.exists("only copy.txt"));
    EXPECT_TRUE(tree.exists("sub/only copy 2.txt"));
    EXPECT_TRUE(tree.trashedNames().empty());
}

TEST(FastDuplicates, AFolderAndItsSubFolderDoNotMakeCopies) {
    // Both orders are tried because the overlap has to be noticed whether the outer folder or the
    // inner one comes first in the list.
    for (bool subFirst : {false, true}) {
        SCOPED_TRACE(subFirst ? "sub-folder first" : "parent first");
        TempTree tree;
        tree.sizedFile("sub/only copy.txt", 3000, 7, fixtureTime(1));
        const std::vector<Path> roots = subFirst ? std::vector{tree.path("sub"), tree.work()}
                                                 : std::vector{tree.work(), tree.path("sub")};
        const FastDuplicateResult result = run(roots);
        EXPECT_EQ(result.filesExamined, 1);
        // The tree's root and sub, once each, although sub is both a root of its own and part of
        // the other one.
        EXPECT_EQ(result.foldersExamined, 2);
        EXPECT_EQ(result.duplicatesFound, 0);
        EXPECT_TRUE(tree.exists("sub/only copy.txt"));
    }
}

// A walk from the parent does not go into a package, so a package that is itself chosen is not
// covered by that walk. Dropping it as an overlapping root, as is right for a plain sub-folder,
// would leave its two files unexamined.
TEST(FastDuplicates, APackageChosenBesideItsFolderIsStillWalked) {
    TempTree tree;
    tree.sizedFile("Tool.app/Contents/a.bin", 3000, 7, fixtureTime(1));
    tree.sizedFile("Tool.app/Contents/b.bin", 3000, 7, fixtureTime(2));
    const FastDuplicateResult result = run({tree.work(), tree.path("Tool.app")});
    EXPECT_EQ(result.filesExamined, 2);
    EXPECT_EQ(result.duplicatesTrashed, 1);
    EXPECT_FALSE(tree.exists("Tool.app/Contents/a.bin"));
}

TEST(FastDuplicates, HardLinksOfOneFileAreNotDuplicates) {
    TempTree tree;
    tree.sizedFile("a.txt", 3000, 7, fixtureTime(1));
    tree.folder("linked");
    std::filesystem::create_hard_link(tree.path("a.txt"), tree.path("linked/b.txt"));
    const FastDuplicateResult alone = run({tree.work()});
    EXPECT_EQ(alone.filesExamined, 1);
    // The contents count once, 3000 and not 6000 bytes, as both names lead to the same file.
    EXPECT_EQ(alone.bytesScanned, 3000);
    EXPECT_EQ(alone.duplicatesFound, 0);

    // A real copy beside them is a duplicate of the one file, which stays under one of its names.
    tree.sizedFile("copy.txt", 3000, 7, fixtureTime(0));
    const FastDuplicateResult withCopy = run({tree.work()});
    EXPECT_EQ(withCopy.filesExamined, 2);
    EXPECT_EQ(withCopy.duplicatesFound, 1);
    EXPECT_EQ(withCopy.duplicatesTrashed, 1);
    EXPECT_FALSE(tree.exists("copy.txt"));
    EXPECT_TRUE(tree.exists("a.txt"));
    EXPECT_TRUE(tree.exists("linked/b.txt"));
}

// Trashing one name of a file with more frees nothing and leaves its contents in place: of a set
// of copies, one with more names stays wherever another copy can go instead.
TEST(FastDuplicates, AFileWithMoreNamesIsNeverTheCopyThatGoes) {
    TempTree tree;
    // The older copy has a second name outside the chosen folder.
    tree.sizedFile("R/old.txt", 3000, 7, fixtureTime(1));
    tree.folder("elsewhere");
    // The second name is outside R, so the walk never meets it. It shows only in the file's link
    // count, not in two paths that were found.
    std::filesystem::create_hard_link(tree.path("R/old.txt"), tree.path("elsewhere/old.txt"));
    tree.sizedFile("R/new.txt", 3000, 7, fixtureTime(2));

    const FastDuplicateResult result = run({tree.path("R")});
    EXPECT_EQ(result.duplicatesTrashed, 1);
    EXPECT_TRUE(tree.exists("R/old.txt"));
    EXPECT_FALSE(tree.exists("R/new.txt"));
    // new.txt had no other name, so its 3000 bytes count as reclaimed.
    EXPECT_EQ(result.reclaimedBytes, 3000);
}

TEST(FastDuplicates, TrashingOneNameOfAFileReclaimsNothing) {
    TempTree tree;
    tree.folder("elsewhere");
    for (const char* name : {"a.txt", "b.txt"}) {
        // a.txt gets time 1 and b.txt time 2. Both receive a second name below, so neither is
        // preferred for its links and age decides again.
        tree.sizedFile(Path("R") / name, 3000, 7, fixtureTime(name[0] == 'a' ? 1 : 2));
        std::filesystem::create_hard_link(tree.path(Path("R") / name),
                                          tree.path(Path("elsewhere") / name));
    }
    const FastDuplicateResult result = run({tree.path("R")});
    EXPECT_EQ(result.duplicatesTrashed, 1);
    // The contents of a.txt live on as elsewhere/a.txt. The item counts as trashed, yet adding its
    // 3000 bytes here would promise space that does not come free.
    EXPECT_EQ(result.reclaimedBytes, 0);
    EXPECT_TRUE(tree.exists("R/b.txt")); // both have another name: the newer stays
}

TEST(FastDuplicates, NotesSayWhichCopyStays) {
    TempTree tree;
    // The two files share a name and differ in folder, so a note that gave just the file name
    // could not tell the copy that stays from the one that goes.
    tree.sizedFile("Pictures/IMG_0001.jpg", 3000, 7, fixtureTime(2));
    tree.sizedFile("Backup/old/IMG_0001.jpg", 3000, 7, fixtureTime(1));
    test::RecordingFileSystem fs;
    run({tree.path("Pictures"), tree.path("Backup")}, fs);
    const auto trashed = fs.trashed();
    const auto kept = fs.kept();
    ASSERT_EQ(trashed.size(), 1U);
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_EQ(trashed[0].item, tree.path("Backup/old/IMG_0001.jpg"));
    EXPECT_EQ(trashed[0].note.reason, "duplicate of Pictures/IMG_0001.jpg");
    EXPECT_EQ(trashed[0].note.keptItem, tree.path("Pictures/IMG_0001.jpg"));
    EXPECT_EQ(kept[0].item, tree.path("Pictures/IMG_0001.jpg"));
    // The group: the size and the digest, the same for every member.
    EXPECT_EQ(trashed[0].note.group.rfind("3000:", 0), 0U) << trashed[0].note.group;
    // Five characters for "3000:" and 64 for the digest, 69 in all.
    EXPECT_EQ(trashed[0].note.group.size(), 5U + 64U);
    EXPECT_EQ(kept[0].note.group, trashed[0].note.group);
}

// --- A copy that changed after it was compared is not removed ---

TEST(FastDuplicates, ACopyChangedAfterHashingStays) {
    // Each way of changing a file must be noticed between hashing and removal. The changed copy
    // stays with a warning, while the other copy of its group still goes.
    struct Change {
        const char* name;
        std::function<void(TempTree&, const Path&)> apply;
    };
    const std::vector<Change> changes = {
        {"grown", [](TempTree& t, const Path& p) { t.file(p, std::string(3001, 'z')); }},
        {"replaced by another file of the same size and time",
         [](TempTree& t, const Path& p) {
             // Size 3000 and time 20 are those of the file it replaces, so neither gives the
             // change away; the rename puts a different file under the old path.
             t.sizedFile("other.tmp", 3000, 99, fixtureTime(20));
             std::filesystem::rename(t.path("other.tmp"), t.path(p));
         }},
        {"touched", [](TempTree& t, const Path& p) { t.setModified(p, fixtureTime(-50)); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        TempTree tree;
        tree.sizedFile("kept.txt", 3000, 7, fixtureTime(30));
        tree.sizedFile("changed.txt", 3000, 7, fixtureTime(20));
        tree.sizedFile("copy.txt", 3000, 7, fixtureTime(10));
        FaultyFileSystem fs;
        // The hook runs at the first status call for this path. By then the contents have been
        // compared, so the change falls between the comparison and the removal.
        fs.beforeNextCall(Op::status, tree.path("changed.txt"),
                          [&] { change.apply(tree, "changed.txt"); });

        const FastDuplicateResult result = run({tree.work()}, fs);
        // Still 2, since duplicates are counted from the digests, before the check that turns
        // changed.txt down.
        EXPECT_EQ(result.duplicatesFound, 2);
        EXPECT_EQ(result.duplicatesTrashed, 1);
        EXPECT_EQ(result.newestRetained, 1);
        EXPECT_EQ(result.warningCount, 1);
        ASSERT_EQ(result.failures.size(), 1U);
        EXPECT_EQ(result.failures[0].path, tree.path("changed.txt"));
        EXPECT_EQ(result.failures[0].reason, RemovalRefusal::itemChanged);
        EXPECT_TRUE(tree.exists("kept.txt"));
        EXPECT_TRUE(tree.exists("changed.txt"));
        EXPECT_FALSE(tree.exists("copy.txt"));
    }
}

TEST(FastDuplicates, AKeptCopyChangedAfterHashingLeavesTheWholeGroup) {
    TempTree tree;
    tree.sizedFile("kept.txt", 3000, 7, fixtureTime(30));
    tree.sizedFile("copy 1.txt", 3000, 7, fixtureTime(20));
    tree.sizedFile("copy 2.txt", 3000, 7, fixtureTime(10));
    FaultyFileSystem fs;
    // Here the file that changes is the one the copies were measured against. Without it no copy
    // is known to have a surviving twin, so both must stay.
    fs.beforeNextCall(Op::status, tree.path("kept.txt"),
                      [&] { tree.file("kept.txt", "now something else entirely"); });

    const FastDuplicateResult result = run({tree.work()}, fs);
    EXPECT_EQ(result.duplicatesFound, 2);
    EXPECT_EQ(result.duplicatesTrashed, 0);
    // A set whose newest copy failed its check has no confirmed survivor and is not counted as
    // retained.
    EXPECT_EQ(result.newestRetained, 0);
    // One warning for the group, not one for each of the two copies left behind.
    EXPECT_EQ(result.warningCount, 1);
    EXPECT_TRUE(tree.exists("copy 1.txt"));
    EXPECT_TRUE(tree.exists("copy 2.txt"));
    EXPECT_TRUE(tree.trashedNames().empty());
}

TEST(FastDuplicates, AKeptCopyChangedHalfwayStopsTheRestOfItsGroup) {
    TempTree tree;
    tree.sizedFile("kept.txt", 3000, 7, fixtureTime(30));
    tree.sizedFile("copy 1.txt", 3000, 7, fixtureTime(20));
    tree.sizedFile("copy 2.txt", 3000, 7, fixtureTime(10));
    FaultyFileSystem fs;
    // The kept copy changes while the first copy is being moved to the Trash.
    fs.beforeNextCall(Op::trashItem, tree.path("copy 1.txt"),
                      [&] { tree.setModified("kept.txt", fixtureTime(99)); });

    const FastDuplicateResult result = run({tree.work()}, fs);
    EXPECT_EQ(result.duplicatesTrashed, 1);
    EXPECT_EQ(result.warningCount, 1);
    EXPECT_FALSE(tree.exists("copy 1.txt"));
    // A check made once per group would have let this copy go as well.
    EXPECT_TRUE(tree.exists("copy 2.txt"));
}

// --- Faults ---

TEST(FastDuplicates, ARootWhoseWalkCannotStartCountsOneWarning) {
    TempTree tree;
    tree.sizedFile("a/x.txt", 3000, 7, fixtureTime(1));
    tree.sizedFile("b/x.txt", 3000, 7, fixtureTime(2));
    FaultyFileSystem fs;
    fs.failOn(Op::walk, tree.path("a"), std::errc::permission_denied);

    const FastDuplicateResult result = run({tree.path("a"), tree.path("b")}, fs);
    EXPECT_EQ(result.foldersExamined, 2); // a counted although its walk could not start
    // Just b/x.txt. Its twin in a was never seen, so it has no copy to be compared with and stays.
    EXPECT_EQ(result.filesExamined, 1);
    EXPECT_EQ(result.warningCount, 1);
    EXPECT_TRUE(tree.trashedNames().empty());
}

TEST(FastDuplicates, AnItemWithoutValuesCountsOneWarningAndTheRestGoesOn) {
    TempTree tree;
    tree.sizedFile("a.txt", 3000, 7, fixtureTime(1));
    tree.sizedFile("b.txt", 3000, 7, fixtureTime(2));
    // The newest of three equal files, but without values it is no candidate. So b.txt counts as
    // the newest and a.txt goes.
    tree.sizedFile("unreadable.txt", 3000, 7, fixtureTime(3));
    FaultyFileSystem fs;
    fs.failOn(Op::walkValues, tree.path("unreadable.txt"), std::errc::io_error);

    const FastDuplicateResult result = run({tree.work()}, fs);
    EXPECT_EQ(result.filesExamined, 2);
    EXPECT_EQ(result.warningCount, 1);
    EXPECT_EQ(result.duplicatesTrashed, 1);
    EXPECT_FALSE(tree.exists("a.txt"));
    EXPECT_TRUE(tree.exists("unreadable.txt"));
}

TEST(FastDuplicates, AMissingDigestCountsOneWarningAndLeavesThatFile) {
    const struct {
        const char* name;
        std::size_t size;
        // How many opens of b.txt succeed before the one that fails. One more than this is also
        // the number of opens an undisturbed file of that size needs: 2 for 20000 bytes, 1 for
        // 3000.
        std::size_t opensBefore;
    } cases[] = {
        // The sample opens it once; the full digest's open fails.
        {"sampled, then hashed", 20000, 1},
        // Read whole by one open, which takes its digest.
        {"small enough for one read", 3000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.sizedFile("a.txt", c.size, 7, fixtureTime(1));
        tree.sizedFile("b.txt", c.size, 7, fixtureTime(2));
        tree.sizedFile("c.txt", c.size, 7, fixtureTime(3));
        FaultyFileSystem fs;
        fs.failOn(Op::openForReading, tree.path("b.txt"), std::errc::io_error, c.opensBefore);

        const FastDuplicateResult result = run({tree.work()}, fs);
        // Without its digest b.txt joins no set, which leaves a.txt and c.txt: one duplicate, and
        // the newer c.txt stays.
        EXPECT_EQ(result.duplicatesFound, 1);
        EXPECT_EQ(result.duplicatesTrashed, 1);
        EXPECT_EQ(result.warningCount, 1);
        EXPECT_TRUE(tree.exists("b.txt"));
        EXPECT_TRUE(tree.exists("c.txt"));
        EXPECT_FALSE(tree.exists("a.txt"));
        // No file is opened more often than its stages need.
        EXPECT_EQ(fs.calls(Op::openForReading, tree.path("c.txt")), c.opensBefore + 1);
    }
}

TEST(FastDuplicates, UnreadableFilesAreNeverDuplicates) {
    TempTree tree;
    // Equal sizes but different seeds, so these are not copies. As both reads fail, two missing
    // results must not be taken for two equal ones.
    tree.sizedFile("a.txt", 3000, 7, fixtureTime(1));
    tree.sizedFile("b.txt", 3000, 8, fixtureTime(2));
    FaultyFileSystem fs;
    fs.failOn(Op::openForReading, tree.path("a.txt"), std::errc::io_error);
    fs.failOn(Op::openForReading, tree.path("b.txt"), std::errc::io_error);

    const FastDuplicateResult result = run({tree.work()}, fs);
    EXPECT_EQ(result.duplicatesFound, 0);
    // Not compared is not unique: each failed sample is a warning that names the file.
    EXPECT_EQ(result.warningCount, 2);
    EXPECT_EQ(result.unreadableItems, 2);
    ASSERT_EQ(result.failures.size(), 2U);
    for (const ItemFailure& failure : result.failures) {
        EXPECT_EQ(failure.action, "reading");
        EXPECT_EQ(failure.reason, std::errc::io_error);
    }
    EXPECT_TRUE(tree.exists("a.txt"));
    EXPECT_TRUE(tree.exists("b.txt"));
}

TEST(FastDuplicates, AVanishedKeptCopyLeavesItsGroupWithOneWarning) {
    TempTree tree;
    tree.sizedFile("kept.txt", 3000, 7, fixtureTime(30));
    tree.sizedFile("copy.txt", 3000, 7, fixtureTime(10));
    FaultyFileSystem fs;
    // The newest copy disappears after it was compared. Trashing copy.txt now would remove the
    // last one, so the group is left alone.
    fs.beforeNextCall(Op::status, tree.path("kept.txt"),
                      [&] { std::filesystem::remove(tree.path("kept.txt")); });

    const FastDuplicateResult result = run({tree.work()}, fs);
    EXPECT_EQ(result.duplicatesFound, 1);
    EXPECT_EQ(result.newestRetained, 0);
    EXPECT_EQ(result.duplicatesTrashed, 0);
    EXPECT_EQ(result.warningCount, 1);
    EXPECT_TRUE(tree.exists("copy.txt"));
}

// A copy that is already gone leaves nothing to remove and nothing to lose, so it is no warning,
// unlike a kept copy that is gone.
TEST(FastDuplicates, AVanishedCopyIsPassedOverSilently) {
    TempTree tree;
    tree.sizedFile("kept.txt", 3000, 7, fixtureTime(30));
    tree.sizedFile("gone.txt", 3000, 7, fixtureTime(10));
    FaultyFileSystem fs;
    fs.beforeNextCall(Op::status, tree.path("gone.txt"),
                      [&] { std::filesystem::remove(tree.path("gone.txt")); });

    const FastDuplicateResult result = run({tree.work()}, fs);
    EXPECT_EQ(result.duplicatesFound, 1);
    // The kept file passed its check and counts as retained, even though no copy of it was trashed
    // in the end.
    EXPECT_EQ(result.newestRetained, 1);
    EXPECT_EQ(result.duplicatesTrashed, 0);
    EXPECT_EQ(result.warningCount, 0);
}

TEST(FastDuplicates, AFailedMoveToTrashCountsOneWarningAndGoesOn) {
    TempTree tree;
    tree.sizedFile("kept.txt", 3000, 7, fixtureTime(30));
    tree.sizedFile("stuck.txt", 3000, 7, fixtureTime(20));
    tree.sizedFile("copy.txt", 3000, 7, fixtureTime(10));
    FaultyFileSystem fs;
    fs.failOn(Op::trashItem, tree.path("stuck.txt"), std::errc::no_space_on_device);

    const FastDuplicateResult result = run({tree.work()}, fs);
    EXPECT_EQ(result.duplicatesFound, 2);
    EXPECT_EQ(result.duplicatesTrashed, 1);
    // Only copy.txt adds its size. The failed move of stuck.txt must not count towards the space
    // won, although it was found as a duplicate.
    EXPECT_EQ(result.reclaimedBytes, 3000);
    EXPECT_EQ(result.warningCount, 1);
    EXPECT_TRUE(tree.exists("stuck.txt"));
    EXPECT_FALSE(tree.exists("copy.txt"));
}

// --- The pool and the live counters ---

TEST(FastDuplicates, DigestsRunOnTheNamedPoolWithinTheWorkerLimit) {
    TempTree tree;
    // Twelve equal files give the pool more work than two workers can take at once. At 20000 bytes
    // each is sampled first and then opened again for its full digest.
    for (int i = 0; i < 12; ++i) {
        tree.sizedFile("copy " + std::to_string(i) + ".bin", 20000, 7, fixtureTime(i));
    }
    FaultyFileSystem fs;
    // The hook may run on several threads at once: the mutex guards the set of names, and the two
    // counters are atomic.
    std::mutex lock;
    std::set<std::string> threadNames;
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    fs.beforeCall(Op::openForReading, [&](const Path&) {
        // Linux limits a thread name to 16 bytes with the closing zero, so this holds the longest
        // possible one.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        // The 14 characters tested here fit within the 15 that remain of a longer name.
        const bool onPool = std::string(name).starts_with("Nuvato.FastDup");
        {
            std::lock_guard guard(lock);
            threadNames.insert(name);
        }
        if (!onPool) {
            return; // the engine's own task, sampling
        }
        const int now = ++inside;
        int seen = mostInside.load();
        // Raises the maximum without a lock. A failed exchange loads the current value into seen,
        // so the loop ends once this thread has stored its count or another has stored one at
        // least as high. With now at 2 and seen at 1 it stores 2; with now at 1 it stores nothing.
        while (now > seen && !mostInside.compare_exchange_weak(seen, now)) {
        }
        // Holds the open for a moment so that opens on other workers overlap with it; otherwise a
        // pool that ran too many at once might go unnoticed.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --inside;
    });

    const FastDuplicateResult result = executeFastDeleteDuplicates({tree.work()}, 2, fs);
    EXPECT_EQ(result.duplicatesTrashed, 11);
    EXPECT_TRUE(threadNames.contains("Nuvato.FastDupl")) << "thread names are cut at 15 bytes";
    // Just 1 is required, since whether two workers really overlap depends on the scheduler. The
    // upper limit is the rule under test.
    EXPECT_GE(mostInside.load(), 1);
    EXPECT_LE(mostInside.load(), 2);
}

TEST(FastDuplicates, TheSinkEndsAtTheResultsCounts) {
    TempTree tree;
    tree.sizedFile("a.bin", 20000, 7, fixtureTime(1));
    tree.sizedFile("b.bin", 20000, 7, fixtureTime(2));
    // No other file has this size, so c.bin needs no digest and adds nothing to bytesExamined,
    // though it counts as an item.
    tree.sizedFile("c.bin", 777, 8, fixtureTime(3));
    // A second name for c.bin, which must not raise the live item count above 3.
    std::filesystem::create_hard_link(tree.path("c.bin"), tree.path("c link.bin"));
    ProgressSink sink;

    const FastDuplicateResult result = run({tree.work()}, localFileSystem(), &sink);
    EXPECT_EQ(result.filesExamined, 3);
    EXPECT_EQ(sink.itemsExamined.load(), result.filesExamined);
    EXPECT_EQ(sink.bytesExamined.load(), 2 * 20000); // the two full digests
    EXPECT_EQ(sink.stage.load(), ProgressStage::deciding);

    // The trashed copy put back as it was: its digest and the kept one's come from the cache.
    tree.sizedFile("a.bin", 20000, 7, fixtureTime(1));
    // Clears the counts of the first run, so the checks below see the second run alone.
    sink.reset();
    run({tree.work()}, localFileSystem(), &sink);
    EXPECT_EQ(sink.itemsExamined.load(), 3);
    EXPECT_EQ(sink.bytesExamined.load(), 0);
}

} // namespace
} // namespace nuvato

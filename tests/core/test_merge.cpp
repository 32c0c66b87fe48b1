// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fingerprints.h"
#include "core/folder_fingerprint.h"
#include "core/merge.h"
#include "support/faulty_file_system.h"
#include "support/temp_tree.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace nuvato {
namespace {

using test::FaultyFileSystem;
using test::fixtureTime;
using test::TempTree;
using Op = FaultyFileSystem::Op;

// Runs the whole merge on small trees built on disk, then checks the returned counters against
// what is left in the tree and in the Trash. Most tests build equal or nearly equal folders, give
// them modification times, and call the merge through one helper; the times decide which duplicate
// stays, so they are set after the contents. Two tables of folder cases share a single runner.
// Tests of failures pass a file system that refuses chosen operations on chosen paths, and one
// test fixes the byte layout behind a folder's fingerprint.
constexpr std::int64_t testWorkers = 4;

// The defaults are the real file system and no progress sink, so a test names these only when it
// injects faults or reads the live counters.
ComprehensiveMergeResult run(const std::vector<Path>& roots, FileSystem& fs = localFileSystem(),
                             ProgressSink* sink = nullptr) {
    return executeMergeComprehensive(roots, testWorkers, fs, sink);
}

// Two bundles given the same id and different versions count as builds of one application. The
// text grows with both arguments, so a test that needs its size measures the written file.
std::string infoPlist(const std::string& id, const std::string& version) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>" +
           id + "</string><key>CFBundleVersion</key><string>" + version +
           "</string></dict></plist>\n";
}

// A folder of two files, one in a sub-folder, with the folder's own time set last.
void photoFolder(TempTree& tree, const Path& folder, long long time, unsigned seed = 1) {
    // The two files use neighbouring seeds and different sizes, so they do not duplicate each
    // other, while two folders built with the same seed are equal throughout.
    tree.sizedFile(folder / "a.jpg", 4000, seed);
    tree.sizedFile(folder / "trip/b.jpg", 3000, seed + 1);
    // Creating entries in a folder updates its modification time, so setting it any earlier would
    // be undone by the files above.
    tree.setModified(folder, fixtureTime(time));
}

// file_size returns an unsigned type; the cast lets the value be added to and compared with the
// signed counters.
std::int64_t sizeOnDisk(const Path& file) {
    return static_cast<std::int64_t>(std::filesystem::file_size(file));
}

// The main path: an old build, a duplicate folder and a duplicate file go to the Trash, in that
// order of stages, and the result adds the three up.
TEST(Merge, MovesOldBuildsThenDuplicateFoldersThenDuplicateFiles) {
    TempTree tree;
    // 120 against 99 needs a comparison by number: as text, "99" is the greater and the newer
    // build would go.
    tree.file("Tool.app/Contents/Info.plist", infoPlist("com.example.tool", "120"));
    tree.sizedFile("Tool.app/Contents/MacOS/tool", 5000, 9);
    tree.file("Tool 2.app/Contents/Info.plist", infoPlist("com.example.tool", "99"));
    tree.sizedFile("Tool 2.app/Contents/MacOS/tool", 6000, 10);
    // A trashed bundle frees its property list as well as its binary, so both belong in the
    // expected space.
    const std::int64_t oldBuildSize =
        6000 + sizeOnDisk(tree.path("Tool 2.app/Contents/Info.plist"));
    photoFolder(tree, "Photos", 100);
    photoFolder(tree, "Photos copy", 50);
    // Equal in size and seed to "n copy.txt" below but later, 10 against 5, so this one stays.
    // x.txt has no twin and is there to be examined without being merged.
    tree.sizedFile("Notes/n.txt", 2000, 3, fixtureTime(10));
    tree.sizedFile("Notes/x.txt", 1500, 4, fixtureTime(10));
    tree.sizedFile("n copy.txt", 2000, 3, fixtureTime(5));

    const ComprehensiveMergeResult result = run({tree.work()});

    EXPECT_EQ(result.appBuildsRemoved, 1);
    // Photos, Photos copy and Notes. The application bundles are not counted, nor is the
    // sub-folder trip.
    EXPECT_EQ(result.foldersExamined, 3);
    // This counter takes in the whole group, the kept folder included: two found, one trashed. The
    // file counter below leaves the kept copy out: one found, one trashed.
    EXPECT_EQ(result.duplicateFoldersFound, 2);
    EXPECT_EQ(result.duplicateFoldersTrashed, 1);
    EXPECT_EQ(result.filesExamined, 5); // Photos (2), Notes (2), the loose copy
    // The sizes of the five files that reached the file stage. What went with "Photos copy" or
    // lies inside the bundles is not in the sum.
    EXPECT_EQ(result.bytesScanned, 4000 + 3000 + 2000 + 1500 + 2000);
    EXPECT_EQ(result.duplicateFilesFound, 1);
    EXPECT_EQ(result.duplicateFilesTrashed, 1);
    EXPECT_EQ(result.spaceReclaimed, oldBuildSize + 7000 + 2000);
    EXPECT_EQ(result.warningCount, 0);

    EXPECT_TRUE(tree.exists("Tool.app"));
    EXPECT_TRUE(tree.exists("Photos/trip/b.jpg"));
    EXPECT_TRUE(tree.exists("Notes/n.txt"));
    EXPECT_FALSE(tree.exists("Tool 2.app"));
    EXPECT_FALSE(tree.exists("Photos copy"));
    EXPECT_FALSE(tree.exists("n copy.txt"));
    // The names are listed in byte order, capitals first, and not in the order of trashing: the
    // old build went before the folder.
    EXPECT_EQ(tree.trashedNames(),
              (std::vector<std::string>{"Photos copy", "Tool 2.app", "n copy.txt"}));
}

// One row of a folder table. The names in kept and trashed are relative to work(), and the length
// of trashed is also the expected number of trashed folders.
struct FolderCase {
    const char* name;
    std::function<void(TempTree&)> build;
    std::vector<std::string> roots; // below work(); empty: work() itself
    std::vector<std::string> kept;
    std::vector<std::string> trashed;
    std::int64_t foldersExamined;
    std::int64_t duplicateFoldersFound;
};

// Declared ahead because two tests use it before its definition further down.
void runFolderCases(const std::vector<FolderCase>& cases);

TEST(Merge, FolderStageCases) {
    const std::vector<FolderCase> cases = {
        {"two equal folders: the later one stays",
         [](TempTree& t) {
             photoFolder(t, "A", 10);
             photoFolder(t, "B", 20);
         },
         {},
         {"B"},
         {"A"},
         2,
         2},
        {"three equal folders",
         [](TempTree& t) {
             // The latest folder is neither first nor last by name, so keeping B cannot come from
             // the order in which the folders are visited.
             photoFolder(t, "A", 10);
             photoFolder(t, "B", 30);
             photoFolder(t, "C", 20);
         },
         {},
         {"B"},
         {"A", "C"},
         3,
         3},
        {"the same contents in two chosen folders",
         [](TempTree& t) {
             // The folders' own names differ and they still match: a folder is compared by what
             // lies below it. The roots r1 and r2 themselves are not counted as examined.
             photoFolder(t, "r1/Holiday", 10);
             photoFolder(t, "r2/Other name", 20);
         },
         {"r1", "r2"},
         {"r2/Other name"},
         {"r1/Holiday"},
         2,
         2},
        {"one file under another name is another folder",
         [](TempTree& t) {
             photoFolder(t, "A", 10);
             photoFolder(t, "B", 20);
             // The bytes are unchanged, but paths relative to the folder are part of the
             // comparison, so a.jpg and renamed.jpg set the two apart.
             std::filesystem::rename(t.path("B/a.jpg"), t.path("B/renamed.jpg"));
         },
         {},
         {"A", "B"},
         {},
         2,
         0},
        {"equal hidden items and bundle insides: still duplicates",
         [](TempTree& t) {
             photoFolder(t, "A", 10);
             t.file("A/.git/HEAD", "ref: main");
             t.file("A/Tool.app/Contents/x", "one");
             photoFolder(t, "B", 20);
             t.file("B/.git/HEAD", "ref: main");
             t.file("B/Tool.app/Contents/x", "one");
             // Adding .git and Tool.app moved the folder times on from 10 and 20, so they are set
             // again to make B the later one.
             t.setModified("A", fixtureTime(10));
             t.setModified("B", fixtureTime(20));
         },
         {},
         {"B"},
         {"A"},
         2,
         2},
        {"equal times: the first path in file-manager order stays",
         [](TempTree& t) {
             // Both times are 10, so the path decides. Digit runs compare by value, 2 before 10; a
             // comparison by bytes would keep "copy 10".
             photoFolder(t, "copy 10", 10);
             photoFolder(t, "copy 2", 10);
         },
         {},
         {"copy 2"},
         {"copy 10"},
         2,
         2},
        {"empty folders and folders of folders are examined, never merged",
         [](TempTree& t) {
             // Each pair is equal, so a merge that went by equality alone would trash one of each.
             // The count of 4 also shows that the inner folders are not examined on their own.
             t.folder("empty 1");
             t.folder("empty 2");
             t.folder("nested 1/inner");
             t.folder("nested 2/inner");
         },
         {},
         {"empty 1", "empty 2", "nested 1", "nested 2"},
         {},
         4,
         0},
        {"reserved, bundle and hidden folders and loose files are not examined",
         [](TempTree& t) {
             // The four folders after this one have the same contents as A, so examining even one
             // of them would produce a duplicate group.
             photoFolder(t, "A", 10);
             photoFolder(t, "Nuvato Organized", 20);
             photoFolder(t, "Nuvato Grouped", 20);
             photoFolder(t, "Copy.app", 20);
             photoFolder(t, ".hidden", 20);
             // This has the size and seed of A/a.jpg, so it is a matter for the file stage, and
             // the row lists it neither as kept nor as trashed.
             t.sizedFile("a.jpg", 4000, 1);
         },
         {},
         {"A", "Nuvato Organized", "Nuvato Grouped", "Copy.app", ".hidden"},
         {},
         1,
         0},
    };
    runFolderCases(cases);
}

// Everything that would go to the Trash with a folder is compared: a folder that differs from
// another only in something the comparison left out would take the only copy of it along.
TEST(Merge, FoldersThatDifferAnywhereBelowAreNotDuplicates) {
    // Makes a row from one change applied to two otherwise equal folders. The expectation is the
    // same throughout: two folders examined, no duplicates found, both still there.
    const auto differing = [](const char* name, const std::function<void(TempTree&)>& difference) {
        return FolderCase{name,
                          [difference](TempTree& t) {
                              photoFolder(t, "A", 10);
                              photoFolder(t, "B", 20);
                              difference(t);
                              t.setModified("A", fixtureTime(10));
                              t.setModified("B", fixtureTime(20));
                          },
                          {},
                          {"A", "B"},
                          {},
                          2,
                          0};
    };
    const std::vector<FolderCase> cases = {
        differing("a hidden .git folder", [](TempTree& t) { t.file("A/.git/HEAD", "ref"); }),
        differing("a hidden file's contents",
                  [](TempTree& t) {
                      // Both texts are three bytes long, so the sizes agree and the digests have
                      // to tell the files apart. The two bundle rows below work the same way.
                      t.file("A/.env", "one");
                      t.file("B/.env", "two");
                  }),
        differing("inside a data.bundle folder",
                  [](TempTree& t) {
                      t.file("A/data.bundle/x", "one");
                      t.file("B/data.bundle/x", "two");
                  }),
        differing("inside an application bundle",
                  [](TempTree& t) {
                      t.file("A/Tool.app/Contents/x", "one");
                      t.file("B/Tool.app/Contents/x", "two");
                  }),
        differing("an extra link", [](TempTree& t) { t.symlink("A/link", "a.jpg"); }),
        differing("links with other texts",
                  [](TempTree& t) {
                      // Both links lead to files that exist in both folders, so the difference is
                      // in the link text alone.
                      t.symlink("A/link", "a.jpg");
                      t.symlink("B/link", "trip/b.jpg");
                  }),
        differing("a link where the other has a file",
                  [](TempTree& t) {
                      // The link's text and the file's contents are the same five characters, so
                      // the type of the entry has to count.
                      t.symlink("A/same", "a.jpg");
                      t.file("B/same", "a.jpg");
                  }),
        differing("an extra empty folder", [](TempTree& t) { t.folder("A/empty"); }),
        differing("an extra FIFO",
                  [](TempTree& t) { ASSERT_EQ(::mkfifo(t.path("A/pipe").c_str(), 0600), 0); }),
    };
    runFolderCases(cases);
}

// The counterpart of the previous table: the same kinds of entry must not prevent a merge when
// they are equal on both sides.
TEST(Merge, EqualLinksEmptyFoldersAndFifosStillMakeDuplicates) {
    TempTree tree;
    for (const char* folder : {"A", "B"}) {
        photoFolder(tree, folder, 0);
        // Nothing here creates the target. Trying to read through the link would fail, and the
        // test expects no warnings.
        tree.symlink(Path(folder) / "link", "../elsewhere/not followed");
        tree.folder(Path(folder) / "empty");
        // Opening a FIFO for reading blocks until a writer appears, so an attempt to digest it
        // would hang the test.
        ASSERT_EQ(::mkfifo(tree.path(Path(folder) / "pipe").c_str(), 0600), 0);
        tree.file(Path(folder) / ".hidden", "hidden bytes count too");
    }
    tree.setModified("A", fixtureTime(10));
    tree.setModified("B", fixtureTime(20));
    const ComprehensiveMergeResult result = run({tree.work()});
    EXPECT_EQ(result.duplicateFoldersTrashed, 1);
    EXPECT_FALSE(tree.exists("A"));
    // Everything that went: the two photos and the hidden file.
    EXPECT_EQ(result.spaceReclaimed, 4000 + 3000 + 22);
    EXPECT_EQ(result.warningCount, 0);
}

// A file with a name outside the folder keeps its contents there: trashing the folder frees none
// of its bytes. A file with both names inside the folder goes whole with it.
TEST(Merge, SpaceReclaimedCountsOnlyFilesWhoseLastNameWent) {
    TempTree tree;
    for (const char* folder : {"R/A", "R/B"}) {
        photoFolder(tree, folder, 0);
        // Present in both folders so that they stay equal; of the two, R/A's copy is the one that
        // gets a second name outside.
        tree.sizedFile(Path(folder) / "shared.bin", 1000, 7);
        tree.sizedFile(Path(folder) / "inside.bin", 500, 8);
        // Two names for one file of 500 bytes. Both go with the folder, and its bytes may be
        // counted once, not twice.
        ASSERT_EQ(::link(tree.path(Path(folder) / "inside.bin").c_str(),
                         tree.path(Path(folder) / "inside again.bin").c_str()),
                  0);
    }
    // Outside the chosen folder, so no later stage sees it.
    tree.folder("elsewhere");
    ASSERT_EQ(
        ::link(tree.path("R/A/shared.bin").c_str(), tree.path("elsewhere/shared.bin").c_str()), 0);
    tree.setModified("R/A", fixtureTime(10));
    tree.setModified("R/B", fixtureTime(20));

    const ComprehensiveMergeResult result = run({tree.path("R")});
    ASSERT_EQ(result.duplicateFoldersTrashed, 1);
    EXPECT_FALSE(tree.exists("R/A"));
    // Counting by name would give 7000 + 1000 + 500 + 500 = 9000. The shared file's 1000 stay in
    // use elsewhere, and inside.bin counts once, which leaves 7500.
    EXPECT_EQ(result.spaceReclaimed, 4000 + 3000 + 500);
}

// Gives each row a fresh tree, so no row sees another's files, and a row without roots runs on
// work(). The checks are EXPECT and not ASSERT, so one failing row does not stop the rest; the
// trace names the row.
void runFolderCases(const std::vector<FolderCase>& cases) {
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        c.build(tree);
        std::vector<Path> roots;
        for (const auto& root : c.roots) {
            roots.push_back(tree.path(root));
        }
        if (roots.empty()) {
            roots.push_back(tree.work());
        }
        const ComprehensiveMergeResult result = run(roots);
        EXPECT_EQ(result.foldersExamined, c.foldersExamined);
        EXPECT_EQ(result.duplicateFoldersFound, c.duplicateFoldersFound);
        // Checking the number as well as the names reveals a folder that went without being
        // listed.
        EXPECT_EQ(result.duplicateFoldersTrashed, static_cast<std::int64_t>(c.trashed.size()));
        for (const auto& name : c.kept) {
            EXPECT_TRUE(tree.exists(name)) << name;
        }
        for (const auto& name : c.trashed) {
            EXPECT_FALSE(tree.exists(name)) << name;
        }
    }
}

TEST(Merge, SpaceReclaimedGrowsByTheTrashedFoldersFiles) {
    TempTree tree;
    photoFolder(tree, "A", 10);
    photoFolder(tree, "B", 20);
    const ComprehensiveMergeResult result = run({tree.work()});
    EXPECT_EQ(result.spaceReclaimed, 7000);
    EXPECT_EQ(result.duplicateFilesFound, 0); // the folder stage left one copy of each file
}

TEST(Merge, FilesInsideAKeptFolderGoToTheFileStage) {
    TempTree tree;
    photoFolder(tree, "A", 10);
    // Same size and seed as A/a.jpg: a duplicate within one folder. With no second folder to match
    // A, it is left for the file stage.
    tree.sizedFile("A/a copy.jpg", 4000, 1, fixtureTime(1));
    tree.setModified("A", fixtureTime(10));
    const ComprehensiveMergeResult result = run({tree.work()});
    EXPECT_EQ(result.duplicateFoldersFound, 0);
    EXPECT_EQ(result.duplicateFilesFound, 1);
    EXPECT_EQ(result.duplicateFilesTrashed, 1);
    EXPECT_FALSE(tree.exists("A/a copy.jpg"));
}

TEST(Merge, FingerprintIsOfTypesRelativePathsSizesDigestsAndLinkTexts) {
    TempTree tree;
    // b.txt is created before a.txt, so a fingerprint taken in order of creation would not match
    // the expected bytes, where a.txt comes first.
    tree.file("F/b.txt", "bee");
    tree.file("F/a.txt", "");
    tree.symlink("F/c", "b.txt");
    tree.folder("F/d");
    const auto contents = collectFolderContents(tree.path("F"), localFileSystem());
    ASSERT_TRUE(contents);
    // Two files, a link and a sub-folder; F itself is not an entry.
    ASSERT_EQ(contents->entries.size(), 4u);
    const auto fingerprint = folderFingerprint(contents->entries, localFileSystem());
    ASSERT_TRUE(fingerprint);

    // The same bytes fed by hand, in the order of rel: the type, rel's length as 8 little-endian
    // bytes and rel; for a file its size and digest text, for a link its text.
    const auto beeDigest = lightningFastSHA256(tree.path("F/b.txt"), 3, Timestamp{});
    ASSERT_TRUE(beeDigest);
    // Puts the value in the first byte and seven zero bytes after it, so 5 becomes 05 00 00 00 00
    // 00 00 00. This holds for values below 256, which covers the lengths used here.
    const auto length = [](std::size_t n) {
        return std::string(1, static_cast<char>(n)) + std::string(7, '\0');
    };
    // The lengths keep neighbouring fields apart. The link c is fed as l, 1, c, 5, b.txt, its text
    // having a length too, while the folder d ends after its name.
    const std::string fed = "f" + length(5) + "a.txt" + length(0) +
                            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" +
                            "f" + length(5) + "b.txt" + length(3) + *beeDigest + "l" + length(1) +
                            "c" + length(5) + "b.txt" + "d" + length(1) + "d";
    tree.file("fed.bin", fed);
    EXPECT_EQ(fingerprint, lightningFastSHA256(tree.path("fed.bin"),
                                               static_cast<std::int64_t>(fed.size()), Timestamp{}));

    // Renaming or moving the folder keeps its fingerprint.
    tree.folder("elsewhere");
    // Both the name and the parent change. The entries hold paths relative to the collected
    // folder, so neither reaches the fingerprint.
    std::filesystem::rename(tree.path("F"), tree.path("elsewhere/G"));
    const auto moved = collectFolderContents(tree.path("elsewhere/G"), localFileSystem());
    ASSERT_TRUE(moved);
    EXPECT_EQ(folderFingerprint(moved->entries, localFileSystem()), fingerprint);
}

// --- The three mends ---

TEST(Merge, AFolderChosenTwiceIsNotItsOwnDuplicate) {
    TempTree tree;
    photoFolder(tree, "A", 10);
    tree.file("Tool.app/Contents/Info.plist", infoPlist("com.example.tool", "1"));
    tree.sizedFile("loose.txt", 3000, 5);

    // If the second mention of the root were walked as another folder, A would match itself and
    // its only copy would go to the Trash.
    const ComprehensiveMergeResult result = run({tree.work(), tree.work()});
    EXPECT_EQ(result.foldersExamined, 1);
    EXPECT_EQ(result.duplicateFoldersFound, 0);
    EXPECT_EQ(result.appBuildsRemoved, 0);
    EXPECT_EQ(result.duplicateFilesFound, 0);
    EXPECT_TRUE(tree.trashedNames().empty());
}

TEST(Merge, AFolderWhoseContentsWereNotAllReadIsNeverMerged) {
    // The fault receives the tree because failures are registered by full path, and the path is
    // not known until the tree exists.
    struct Case {
        const char* name;
        std::function<void(TempTree&, FaultyFileSystem&)> fault;
    };
    const std::vector<Case> cases = {
        {"a file whose digest fails",
         [](TempTree& t, FaultyFileSystem& fs) {
             fs.failOn(Op::openForReading, t.path("A/secret.bin"), std::errc::io_error);
             fs.failOn(Op::openForReading, t.path("B/secret.bin"), std::errc::io_error);
         }},
        {"a sub-folder that cannot be entered",
         [](TempTree& t, FaultyFileSystem& fs) {
             fs.failOn(Op::walkEnter, t.path("A/locked"), std::errc::permission_denied);
             fs.failOn(Op::walkEnter, t.path("B/locked"), std::errc::permission_denied);
         }},
        {"an item whose values cannot be read",
         [](TempTree& t, FaultyFileSystem& fs) {
             fs.failOn(Op::walkValues, t.path("A/secret.bin"), std::errc::io_error);
             fs.failOn(Op::walkValues, t.path("B/secret.bin"), std::errc::io_error);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        // Equal in what can be read, different in what cannot.
        photoFolder(tree, "A", 10);
        photoFolder(tree, "B", 20);
        tree.sizedFile("A/secret.bin", 3000, 50);
        tree.sizedFile("B/secret.bin", 3000, 60);
        tree.sizedFile("A/locked/inner.bin", 3000, 70);
        tree.sizedFile("B/locked/inner.bin", 3000, 80);
        tree.setModified("A", fixtureTime(10));
        tree.setModified("B", fixtureTime(20));
        FaultyFileSystem fs;
        c.fault(tree, fs);

        const ComprehensiveMergeResult result = run({tree.work()}, fs);
        EXPECT_EQ(result.foldersExamined, 2);
        EXPECT_EQ(result.duplicateFoldersFound, 0);
        // Not compared is no success: the user hears which items could not be read.
        EXPECT_GE(result.warningCount, 2);
        EXPECT_GE(result.unreadableItems, 2);
        EXPECT_GE(result.failures.size(), 2u);
        EXPECT_TRUE(tree.exists("A/secret.bin"));
        EXPECT_TRUE(tree.exists("A/locked/inner.bin"));
    }
}

// --- Faults and the live counters ---

TEST(Merge, AFolderThatCannotBeTrashedStaysWithOneWarning) {
    TempTree tree;
    photoFolder(tree, "A", 10);
    photoFolder(tree, "B", 20);
    // The earliest of the three. It must still go after the attempt on A fails, so one failure
    // does not end work on the group.
    photoFolder(tree, "C", 5);
    FaultyFileSystem fs;
    fs.failOn(Op::trashItem, tree.path("A"), std::errc::permission_denied);

    const ComprehensiveMergeResult result = run({tree.work()}, fs);
    // The kept folder and the one that could not be moved are both counted, so found minus trashed
    // is two here.
    EXPECT_EQ(result.duplicateFoldersFound, 3);
    EXPECT_EQ(result.duplicateFoldersTrashed, 1);
    EXPECT_EQ(result.warningCount, 1);
    EXPECT_TRUE(tree.exists("A"));
    EXPECT_FALSE(tree.exists("C"));
}

TEST(Merge, RefusedRootsAreCountedOnlyByTheFileStage) {
    ComprehensiveMergeResult result = run({"/", "/usr"});
    EXPECT_EQ(result.failures.size(), 2U);
    // Cleared so that the comparison below covers the counters without depending on the recorded
    // failures, whose number has just been checked.
    result.failures.clear();
    // Fields left out of the initializer keep their defaults. Two warnings for two roots means the
    // earlier stages add none of their own.
    EXPECT_EQ(result, (ComprehensiveMergeResult{.warningCount = 2}));
}

TEST(Merge, WithNothingToMergeEveryCounterButTheExaminedOnesIsZero) {
    TempTree tree;
    tree.sizedFile("A/one.txt", 100, 1);
    tree.sizedFile("two.txt", 200, 2);
    ProgressSink sink;
    const ComprehensiveMergeResult result = run({tree.work()}, localFileSystem(), &sink);
    EXPECT_EQ(result, (ComprehensiveMergeResult{
                          .filesExamined = 2, .foldersExamined = 1, .bytesScanned = 300}));
    EXPECT_EQ(sink.itemsExamined.load(), result.filesExamined);
    // Since the one digest accounts for the whole sum, the file stage read no contents: sizes of
    // 100 and 200 cannot be duplicates.
    EXPECT_EQ(sink.bytesExamined.load(), 100); // the folder stage's one digest
    EXPECT_EQ(sink.stage.load(), ProgressStage::files);
}

} // namespace
} // namespace nuvato

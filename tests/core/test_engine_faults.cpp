// SPDX-License-Identifier: GPL-3.0-or-later
// Faults met between two steps of an engine, beyond each engine's own failure tests: items that
// vanish, change or appear between the step that looked at them and the step that acts on them,
// and reads that fail part-way. Each counts as the engine's rules say, and nothing is lost.

#include "core/fast_duplicates.h"
#include "core/grouping.h"
#include "core/latest_bills.h"
#include "core/merge.h"
#include "core/scan_organize.h"
#include "support/faulty_file_system.h"
#include "support/listing_engine_cases.h"
#include "support/random_tree.h"
#include "support/temp_tree.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace nuvato {
namespace {

using test::FaultyFileSystem;
using test::fixtureTime;
using test::Inventory;
using test::ListingCounts;
using test::TempTree;
using Op = FaultyFileSystem::Op;

struct ListingEngine {
    const char* name;
    std::function<ListingCounts(const std::vector<Path>&, FileSystem&)> run;
};

const std::vector<ListingEngine>& listingEngines() {
    static const std::vector<ListingEngine> engines = {
        {"Scan & Organize",
         [](const std::vector<Path>& roots, FileSystem& fs) {
             const auto r = executeLightningScanAndOrganize(roots, 4, 15552000, 104857600, fs);
             return test::countsOf(r);
         }},
        {"Group",
         [](const std::vector<Path>& roots, FileSystem& fs) {
             const auto r = executeIntelligentGrouping(roots, 4, fs);
             return test::countsOf(r);
         }},
    };
    return engines;
}

// Another program takes an entry away after the listing: before its status is read it is not
// counted but warned about; after, it is counted and its move fails. Either way the rest moves.
TEST(EngineFaults, ListingEnginesCountAnEntryThatVanishedAfterTheListing) {
    struct Case {
        const char* when;
        Op before;
        ListingCounts expected;
    };
    const Case cases[] = {
        {"before its status",
         Op::status,
         {.totalFiles = 1, .movedCount = 1, .warningCount = 1, .foldersExamined = 1}},
        {"before its move",
         Op::moveItem,
         {.totalFiles = 2, .movedCount = 1, .warningCount = 1, .foldersExamined = 1}},
    };
    for (const ListingEngine& engine : listingEngines()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(engine.name) + ", " + c.when);
            TempTree tree;
            tree.file("R/report.pdf", "report");
            tree.file("R/song.mp3", "song");
            const Path gone = tree.path("R/report.pdf");
            FaultyFileSystem fs;
            fs.beforeNextCall(c.before, gone,
                              [&] { std::filesystem::rename(gone, tree.path("elsewhere.pdf")); });

            const ListingCounts result = engine.run({tree.path("R")}, fs);

            EXPECT_EQ(result, c.expected);
            EXPECT_EQ(tree.read("elsewhere.pdf"), "report");
            EXPECT_FALSE(tree.exists("R/song.mp3"));
        }
    }
}

// A file that arrives after the listing is not this run's; one that takes the name of a listed
// entry whose move already failed is never replaced.
TEST(EngineFaults, ListingEnginesLeaveAnEntryThatArrivedAfterTheListing) {
    for (const ListingEngine& engine : listingEngines()) {
        SCOPED_TRACE(engine.name);
        TempTree tree;
        tree.file("R/report.pdf", "report");
        FaultyFileSystem fs;
        fs.beforeNextCall(Op::status, tree.path("R/report.pdf"),
                          [&] { tree.file("R/late.txt", "late"); });

        const ListingCounts result = engine.run({tree.path("R")}, fs);

        EXPECT_EQ(result, (ListingCounts{.totalFiles = 1, .movedCount = 1, .foldersExamined = 1}));
        EXPECT_EQ(tree.read("R/late.txt"), "late");
    }
}

// --- Delete Duplicates ---

FastDuplicateResult deleteDuplicates(const std::vector<Path>& roots, FileSystem& fs) {
    return executeFastDeleteDuplicates(roots, 4, fs);
}

// A read that fails part-way through the full digest: the sample passed, the digest is missing,
// so the file is nobody's duplicate and one warning says so.
TEST(EngineFaults, DeleteDuplicatesCountsADigestThatFailedPartWay) {
    TempTree tree;
    tree.sizedFile("a.bin", 20000, 5, fixtureTime(10));
    tree.sizedFile("b.bin", 20000, 5, fixtureTime(20));
    FaultyFileSystem fs;
    fs.failOn(Op::read, tree.path("b.bin"), std::errc::io_error, 2); // head and tail of the sample

    const FastDuplicateResult result = deleteDuplicates({tree.work()}, fs);

    EXPECT_EQ(result.filesExamined, 2);
    EXPECT_EQ(result.duplicatesFound, 0);
    EXPECT_EQ(result.warningCount, 1);
    EXPECT_TRUE(tree.exists("a.bin"));
    EXPECT_TRUE(tree.exists("b.bin"));
    EXPECT_TRUE(tree.trashedNames().empty());
}

// A seek that fails makes the sample read the wrong part; only ever a cheaper test that lets more
// files through to the full digest, which still tells them apart.
TEST(EngineFaults, DeleteDuplicatesNeverTakesAFailedSeekForEquality) {
    TempTree tree;
    std::string head(16384, 'h');
    tree.file("a.bin", head + std::string(3616, 'a'), fixtureTime(10));
    tree.file("b.bin", head + std::string(3616, 'b'), fixtureTime(20));
    FaultyFileSystem fs;
    fs.failOn(Op::seek, tree.path("a.bin"), std::errc::invalid_seek);
    fs.failOn(Op::seek, tree.path("b.bin"), std::errc::invalid_seek);

    const FastDuplicateResult result = deleteDuplicates({tree.work()}, fs);

    EXPECT_EQ(result.duplicatesFound, 0);
    EXPECT_EQ(result.warningCount, 0);
    EXPECT_TRUE(tree.exists("a.bin"));
    EXPECT_TRUE(tree.exists("b.bin"));
}

// A folder inside the walk that cannot be read hides its files: a copy in it is not known, so
// nothing is trashed on its account, and the user hears that it was not compared.
TEST(EngineFaults, DeleteDuplicatesWarnsOfAnUnreadableFolderInsideTheWalk) {
    TempTree tree;
    tree.sizedFile("x/a.bin", 3000, 9, fixtureTime(10));
    tree.sizedFile("y/b.bin", 3000, 9, fixtureTime(20));
    FaultyFileSystem fs;
    fs.failOn(Op::walkEnter, tree.path("y"), std::errc::permission_denied);

    const FastDuplicateResult result = deleteDuplicates({tree.work()}, fs);

    EXPECT_EQ(result.filesExamined, 1);
    EXPECT_EQ(result.duplicatesFound, 0);
    EXPECT_EQ(result.warningCount, 1);
    EXPECT_EQ(result.unreadableItems, 1);
    ASSERT_EQ(result.failures.size(), 1U);
    EXPECT_EQ(result.failures[0].path, tree.path("y"));
    EXPECT_EQ(result.failures[0].action, "listing");
    EXPECT_EQ(result.failures[0].reason, std::errc::permission_denied);
    EXPECT_TRUE(tree.exists("x/a.bin"));
    EXPECT_TRUE(tree.exists("y/b.bin"));
}

// A Trash that refuses everything: every copy stays and warns, every newest copy is still kept.
TEST(EngineFaults, DeleteDuplicatesWithATrashThatRefusesEverything) {
    TempTree tree;
    tree.sizedFile("a.bin", 3000, 1, fixtureTime(10));
    tree.sizedFile("a copy.bin", 3000, 1, fixtureTime(20));
    tree.sizedFile("b.bin", 5000, 2, fixtureTime(10));
    tree.sizedFile("b copy.bin", 5000, 2, fixtureTime(20));
    tree.sizedFile("b copy 2.bin", 5000, 2, fixtureTime(30));
    FaultyFileSystem fs;
    fs.failAll(Op::trashItem, std::errc::no_space_on_device);

    const FastDuplicateResult result = deleteDuplicates({tree.work()}, fs);

    EXPECT_EQ(result.duplicatesFound, 3);
    EXPECT_EQ(result.duplicatesTrashed, 0);
    EXPECT_EQ(result.newestRetained, 2);
    EXPECT_EQ(result.reclaimedBytes, 0);
    EXPECT_EQ(result.warningCount, 3);
    EXPECT_EQ(tree.names().size(), 5u);
}

// --- Merge ---

// Two equal folders A (older, goes) and B (newer, stays), and a change made by another program
// after A was fingerprinted and before the decision. A folder that is no longer what was compared
// stays, as a copy that changed does; a kept folder that changed keeps its whole group.
struct FolderChange {
    const char* name;
    std::function<void(TempTree&)> apply;
    std::int64_t foldersTrashed;
};

TEST(EngineFaults, MergeLeavesAFolderThatChangedAfterItWasCompared) {
    const FolderChange changes[] = {
        {"a file arrived in the duplicate", [](TempTree& t) { t.file("A/new.txt", "new"); }, 0},
        {"the kept folder's file changed",
         [](TempTree& t) { t.file("B/photo.jpg", std::string(3000, 'c')); }, 0},
        {"a file arrived in the kept folder", [](TempTree& t) { t.file("B/new.txt", "new"); }, 0},
        {"nothing changed", [](TempTree&) {}, 1},
    };
    for (const FolderChange& change : changes) {
        SCOPED_TRACE(change.name);
        TempTree tree;
        tree.sizedFile("A/photo.jpg", 3000, 4, fixtureTime(0));
        tree.sizedFile("B/photo.jpg", 3000, 4, fixtureTime(0));
        tree.setModified("A", fixtureTime(10));
        tree.setModified("B", fixtureTime(20));
        FaultyFileSystem fs;
        // The folder stage opens one file per folder; the change comes as the second is opened,
        // once the first folder's fingerprint is made, whichever folder the listing gave first.
        int opened = 0;
        fs.beforeCall(Op::openForReading, [&](const Path&) {
            if (++opened == 2) {
                change.apply(tree);
            }
        });

        const ComprehensiveMergeResult result = executeMergeComprehensive({tree.work()}, 2, fs);

        EXPECT_EQ(result.duplicateFoldersFound, 2);
        EXPECT_EQ(result.duplicateFoldersTrashed, change.foldersTrashed);
        EXPECT_EQ(result.warningCount, 1 - change.foldersTrashed);
        // Whatever the change, every content in the Trash has a copy in the tree.
        const Inventory after = test::takeInventory(tree.work());
        const Inventory trashed = test::takeInventory(tree.trash() / "files");
        for (const auto& [id, item] : trashed.items) {
            if (item.type != ItemType::regular) {
                continue;
            }
            bool copyInTree = false;
            for (const auto& [treeId, treeItem] : after.items) {
                copyInTree = copyInTree || treeItem.contentHash == item.contentHash;
            }
            EXPECT_TRUE(copyInTree) << "only in the Trash: " << item.paths.front();
        }
    }
}

// Roots that cannot be listed are passed over by the build and folder stages without a word;
// the file stage walks them all the same.
TEST(EngineFaults, MergeGoesOnWhenTheTopLevelCannotBeListed) {
    TempTree tree;
    tree.sizedFile("A/photo.jpg", 3000, 4, fixtureTime(0));
    tree.sizedFile("B/photo.jpg", 3000, 4, fixtureTime(10));
    FaultyFileSystem fs;
    fs.failOn(Op::listEntries, tree.work(), std::errc::permission_denied);

    const ComprehensiveMergeResult result = executeMergeComprehensive({tree.work()}, 2, fs);

    EXPECT_EQ(result.foldersExamined, 0);
    EXPECT_EQ(result.duplicateFoldersFound, 0);
    EXPECT_EQ(result.duplicateFilesTrashed, 1);
    EXPECT_EQ(result.warningCount, 0);
    EXPECT_TRUE(tree.exists("B/photo.jpg"));
    EXPECT_FALSE(tree.exists("A/photo.jpg"));
}

} // namespace
} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/library_walk.h"
#include "core/trash_chosen_files.h"
#include "support/faulty_file_system.h"
#include "support/temp_tree.h"

#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <unistd.h>

namespace nuvato {
namespace {

using test::FaultyFileSystem;
using test::fixtureTime;
using test::TempTree;

// The walked files by their path below work().
std::map<std::string, LibraryItem> byPath(const TempTree& tree, const LibraryWalkResult& result) {
    // A map keeps the first of two equal keys, so a file listed twice does not show here. Totals
    // such as totalBytes have to catch that.
    std::map<std::string, LibraryItem> items;
    for (const LibraryItem& item : result.items) {
        // The relative path is worked out from the text alone, without touching the disk.
        items.emplace(item.path.lexically_relative(tree.work()).string(), item);
    }
    return items;
}

std::set<std::string> pathsOf(const std::map<std::string, LibraryItem>& items) {
    std::set<std::string> paths;
    for (const auto& [path, item] : items) {
        paths.insert(path);
    }
    return paths;
}

// Both lists are taken by value and moved on, so callers can pass braced lists directly.
OperationRoots rootsOf(std::vector<ChosenFolder> folders, std::vector<std::string> excluded = {}) {
    return OperationRoots{.folders = std::move(folders), .excluded = std::move(excluded)};
}

// Hidden files and folders and the symbolic link are left out, while the contents of Tool.app are
// listed like those of an ordinary folder.
TEST(LibraryWalk, EveryFileAtEveryDepthOnceWithItsValues) {
    TempTree tree;
    tree.file("a/report.pdf", "12345", fixtureTime(10));
    tree.file("a/sub/deeper/song.mp3", "123");
    tree.file("a/sub/.hidden/secret.txt", "x");
    tree.file("a/.profile", "x");
    tree.file("a/Tool.app/Contents/Info.plist", "plist");
    tree.symlink("a/link-to-report", "report.pdf");
    // Gives the report a second name for the same inode, which the walk must recognise as one
    // file.
    ASSERT_EQ(
        ::link(tree.path("a/report.pdf").c_str(), tree.path("a/sub/report-again.pdf").c_str()), 0);
    tree.file("b/photo.jpg", "1234567");

    // b chosen twice and a below a: each file still once.
    const LibraryWalkResult result = executeLibraryWalk(OperationRoots::allNormal(
        {tree.path("a"), tree.path("b"), tree.path("b"), tree.path("a/sub")}));
    const auto items = byPath(tree, result);
    const std::set<std::string> expected = {"a/sub/deeper/song.mp3",
                                            "a/Tool.app/Contents/Info.plist", "b/photo.jpg"};
    std::set<std::string> walked = pathsOf(items);
    // One of the two names of the hard-linked report, whichever the walk met first.
    const bool oneReport =
        walked.erase("a/report.pdf") + walked.erase("a/sub/report-again.pdf") == 1;
    // Erasing returns how many entries went, so the sum is 0 if the report is missing and 2 if
    // both names were listed. It also takes the varying name out of the set, which leaves a fixed
    // rest to compare.
    EXPECT_TRUE(oneReport);
    EXPECT_EQ(walked, expected);
    // Report, song, plist and photo. A second count of the report, or of b, would raise this sum
    // of 20.
    EXPECT_EQ(result.totalBytes, 5 + 3 + 5 + 7);
    EXPECT_EQ(result.warningCount, 0);
    EXPECT_FALSE(result.stopped);

    const LibraryItem& song = items.at("a/sub/deeper/song.mp3");
    EXPECT_EQ(song.size, 3);
    EXPECT_EQ(song.category, NuvatoCategory::audio);
    EXPECT_FALSE(song.inReference);
    ASSERT_TRUE(song.id.has_value());
    EXPECT_EQ(items.at("b/photo.jpg").category, NuvatoCategory::images);
    // The walk may have met the report under its other name, and at() would throw for a missing
    // key.
    if (items.count("a/report.pdf") != 0) {
        EXPECT_EQ(items.at("a/report.pdf").modified, fixtureTime(10));
    }
}

TEST(LibraryWalk, ReferenceFoldersAreMarkedAndExclusionsLeftOut) {
    TempTree tree;
    tree.file("inbox/a.txt", "a");
    tree.file("inbox/download.part", "p");
    tree.file("inbox/app/node_modules/lib/index.js", "js");
    tree.file("archive/b.txt", "b");
    tree.file("skipped/c.txt", "c");
    // The exclusions come in three forms: a pattern for file names, a bare folder name found at
    // depth, and a full path. The last one is also a chosen folder, and there the exclusion wins.
    const LibraryWalkResult result =
        executeLibraryWalk(rootsOf({{tree.path("inbox"), FolderRole::normal},
                                    {tree.path("archive"), FolderRole::reference},
                                    {tree.path("skipped"), FolderRole::normal}},
                                   {"*.part", "node_modules", tree.path("skipped").string()}));
    const auto items = byPath(tree, result);
    EXPECT_EQ(pathsOf(items), (std::set<std::string>{"inbox/a.txt", "archive/b.txt"}));
    EXPECT_FALSE(items.at("inbox/a.txt").inReference);
    EXPECT_TRUE(items.at("archive/b.txt").inReference);
    EXPECT_EQ(result.warningCount, 0) << "an exclusion is the user's choice, not a problem";
}

TEST(LibraryWalk, UnreadableFoldersAndItemsAreWarningsThatNameThem) {
    TempTree tree;
    tree.file("a/ok.txt", "ok");
    tree.file("a/locked/inside.txt", "x");
    tree.file("a/blank.txt", "x");
    FaultyFileSystem fs;
    // One failure hits on entering a folder and the other on reading an item's values; together
    // with a root that does not exist they cover the three actions expected below.
    fs.failOn(FaultyFileSystem::Op::walkEnter, tree.path("a/locked"), std::errc::permission_denied);
    fs.failOn(FaultyFileSystem::Op::walkValues, tree.path("a/blank.txt"), std::errc::io_error);
    const LibraryWalkResult result =
        executeLibraryWalk(OperationRoots::allNormal({tree.path("a"), tree.path("missing")}), fs);
    EXPECT_EQ(pathsOf(byPath(tree, result)), (std::set<std::string>{"a/ok.txt"}));
    EXPECT_EQ(result.warningCount, 3);
    std::set<std::string> named;
    for (const ItemFailure& failure : result.failures) {
        // Path and action are joined, so the comparison also catches a right path with the wrong
        // action. The set leaves the order of the failures open.
        named.insert(failure.path.lexically_relative(tree.work()).string() + " " + failure.action);
    }
    EXPECT_EQ(named, (std::set<std::string>{"a/locked listing", "a/blank.txt reading",
                                            "missing opening"}));
}

TEST(LibraryWalk, AStopEndsTheWalkEarly) {
    TempTree tree;
    for (int i = 0; i < 50; ++i) {
        tree.file("a/file-" + std::to_string(i) + ".txt", "x");
    }
    // Already set when the walk starts, so the result does not depend on timing: with 50 files
    // waiting, no item may be listed. The walk gets a pointer to it, so it must outlive the call.
    std::atomic<bool> stop{true};
    const LibraryWalkResult result = executeLibraryWalk(OperationRoots::allNormal({tree.path("a")}),
                                                        localFileSystem(), nullptr, &stop);
    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(result.items.empty());
}

TEST(LibraryWalk, LargeAndIdleFollowScanAndOrganizesRules) {
    constexpr std::int64_t large = 104857600;
    constexpr double idle = 15552000;
    // The threshold itself counts as large.
    EXPECT_TRUE(isLargeFile(large, large));
    EXPECT_FALSE(isLargeFile(large - 1, large));

    // The quarter second decides the case on the threshold: that file is 15552000.25 seconds old,
    // just over the limit. The file's own time is cut to whole seconds, so the one with 900
    // milliseconds gets the same age; uncut, it would be 15551999.35 seconds old and not idle.
    const Timestamp now = fixtureTime(20'000'000) + std::chrono::milliseconds(250);
    struct Case {
        const char* name;
        Timestamp modified;
        bool idle;
    };
    const Case cases[] = {
        {"exactly the threshold, fraction of now kept", fixtureTime(20'000'000 - 15552000), true},
        {"a whole second inside", fixtureTime(20'000'000 - 15552000 + 1), false},
        {"fraction of the file's time dropped",
         fixtureTime(20'000'000 - 15552000) + std::chrono::milliseconds(900), true},
        {"a second older", fixtureTime(20'000'000 - 15552001), true},
        {"modified now", now, false},
        {"no time known", distantPast(), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isIdleFile(c.modified, now, idle), c.idle) << c.name;
    }
    // Without the fraction of a second in now, the threshold itself is not idle.
    EXPECT_FALSE(isIdleFile(fixtureTime(20'000'000 - 15552000), fixtureTime(20'000'000), idle));
}

// The first file listed from a fresh walk of `root`.
LibraryItem listed(const Path& root, const std::string& name) {
    // The loop's reference to the member keeps the whole temporary result alive until the loop
    // ends.
    for (LibraryItem& item : executeLibraryWalk(OperationRoots::allNormal({root})).items) {
        if (item.path.filename() == name) {
            return item;
        }
    }
    // The ASSERT macros return without a value and cannot be used in a function that returns one,
    // so the failure is recorded and an empty item handed back.
    ADD_FAILURE() << name << " not listed";
    return {};
}

TEST(TrashChosenFiles, TrashesTheListedFilesAndLeavesChangedOnesAndReferences) {
    TempTree tree;
    tree.file("a/big.iso", "iso");
    tree.file("a/changed.iso", "before", fixtureTime());
    tree.file("a/replaced.iso", "same");
    tree.file("a/gone.iso", "x");
    tree.file("ref/kept.iso", "ref");
    // Listed before the files are altered below, so these entries hold the old state. The order
    // matters too, as files[2] is read later as the replaced file.
    std::vector<LibraryItem> files = {
        listed(tree.path("a"), "big.iso"), listed(tree.path("a"), "changed.iso"),
        listed(tree.path("a"), "replaced.iso"), listed(tree.path("a"), "gone.iso")};
    LibraryItem kept = listed(tree.path("ref"), "kept.iso");
    files.push_back(kept);
    // Both texts have six bytes, so the size does not give the change away; the time does.
    tree.file("a/changed.iso", "after!", fixtureTime(5));
    // Same size and time, another file: only its identity tells.
    const Timestamp replacedTime = files[2].modified;
    // The first one is kept under another name, so the second cannot get its inode back.
    std::filesystem::rename(tree.path("a/replaced.iso"), tree.path("a/replaced.old"));
    // Written with the time noted from the listing, so that neither size nor time differs from the
    // listed entry.
    tree.file("a/replaced.iso", "same", replacedTime);
    std::filesystem::remove(tree.path("a/gone.iso"));

    const OperationRoots roots{.folders = {{tree.path("a"), FolderRole::normal},
                                           {tree.path("ref"), FolderRole::reference}},
                               .excluded = {}};
    const TrashChosenFilesResult result =
        executeTrashChosenFiles(roots, files, "large file", localFileSystem());

    ASSERT_EQ(result.trashed.size(), 1U);
    EXPECT_EQ(result.trashed[0], tree.path("a/big.iso"));
    // Just the three bytes of big.iso; the files that were refused add nothing.
    EXPECT_EQ(result.trashedBytes, 3);
    EXPECT_EQ(tree.trashedNames(), (std::vector<std::string>{"big.iso"}));
    EXPECT_TRUE(tree.exists("a/changed.iso"));
    EXPECT_TRUE(tree.exists("a/replaced.iso"));
    EXPECT_TRUE(tree.exists("ref/kept.iso"));
    // One warning for each way to be refused: changed time, other identity, missing file,
    // reference folder.
    EXPECT_EQ(result.warningCount, 4);
    std::set<std::string> failed;
    for (const ItemFailure& failure : result.failures) {
        failed.insert(failure.path.filename().string());
        EXPECT_EQ(failure.action, "moving to the Trash");
    }
    EXPECT_EQ(failed,
              (std::set<std::string>{"changed.iso", "replaced.iso", "gone.iso", "kept.iso"}));
}

TEST(TrashChosenFiles, AFileInAReferenceFolderStaysEvenWhenListedAsNormal) {
    TempTree tree;
    tree.file("ref/inside.iso", "x");
    // Listed from a walk that did not know the role.
    const LibraryItem item = listed(tree.path("ref"), "inside.iso");
    // The entry has to be unmarked for the test to mean anything: the refusal must then come from
    // the roots given to the trashing, not from the flag in the entry.
    ASSERT_FALSE(item.inReference);
    const OperationRoots roots{.folders = {{tree.path("ref"), FolderRole::reference}},
                               .excluded = {}};
    const TrashChosenFilesResult result =
        executeTrashChosenFiles(roots, {item}, "large file", localFileSystem());
    EXPECT_TRUE(result.trashed.empty());
    EXPECT_TRUE(tree.exists("ref/inside.iso"));
    ASSERT_EQ(result.failures.size(), 1U);
    // The wording is compared as a whole, so a change to the message has to be made here as well.
    EXPECT_EQ(result.failures[0].reason.message(), "In a reference folder, which is never changed");
}

} // namespace
} // namespace nuvato

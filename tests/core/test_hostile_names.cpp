// SPDX-License-Identifier: GPL-3.0-or-later
// Names and trees that are hard on an organizer: names of 255 bytes with no room for a number,
// newlines, leading dashes and bytes that are not UTF-8, a file where the output folder should
// be, a folder swapped for a link mid-run, very deep trees and one folder of 200,000 entries.

#include "core/fast_duplicates.h"
#include "core/grouping.h"
#include "core/latest_bills.h"
#include "core/merge.h"
#include "core/scan_organize.h"
#include "support/faulty_file_system.h"
#include "support/random_tree.h"
#include "support/temp_tree.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace nuvato {
namespace {

using test::FaultyFileSystem;
using test::fixtureTime;
using test::Inventory;
using test::TempTree;
using Op = FaultyFileSystem::Op;

LightningScanResult scanOrganize(const std::vector<Path>& roots,
                                 FileSystem& fs = localFileSystem()) {
    return executeLightningScanAndOrganize(roots, 4, 15552000, 104857600, fs);
}

void expectNothingLostIn(const TempTree& tree, const Inventory& before) {
    const Inventory trash = test::takeInventory(tree.trash() / "files");
    test::expectNothingLost(before, test::takeInventory(tree.work()), trash);
    test::expectTrashInfoPointsHome(tree.trash(), before, trash);
}

// A name of 255 bytes whose place is taken: "name (2).pdf" would not fit in a file name, so the
// move fails as a warning and the entry stays where it is.
// A numbered name shortens the stem, at a character boundary, to fit the 255 bytes a name may
// have; the extension stays.
TEST(HostileNames, ALongNameTakenAtItsDestinationGetsAShortenedNumberedName) {
    const std::string ascii = std::string(251, 'n') + ".pdf";
    std::string accented;
    while (accented.size() + 2 <= 250) {
        accented += "\xc3\xa9"; // é
    }
    accented += "x.pdf"; // one byte off an even cut
    for (const std::string& longName : {ascii, accented}) {
        ASSERT_LE(longName.size(), 255u);
        for (const bool group : {false, true}) {
            SCOPED_TRACE(group ? "Group" : "Scan & Organize");
            TempTree tree;
            tree.file("R/" + longName, "the loose one");
            tree.file("R/Nuvato Organized/Documents/" + longName, "organized before");
            const Inventory before = test::takeInventory(tree.work());

            std::int64_t warnings = 0;
            if (group) {
                warnings = executeIntelligentGrouping({tree.path("R")}, 1).warningCount;
            } else {
                warnings = scanOrganize({tree.path("R")}).warningCount;
            }

            EXPECT_EQ(warnings, 0);
            EXPECT_FALSE(tree.exists("R/" + longName));
            const std::vector<std::string> names = tree.names("R/Nuvato Organized/Documents");
            ASSERT_EQ(names.size(), 2u);
            const std::string& numbered = names[0] == longName ? names[1] : names[0];
            EXPECT_LE(numbered.size(), 255u);
            EXPECT_TRUE(numbered.ends_with(" (2).pdf")) << numbered;
            EXPECT_TRUE(longName.starts_with(numbered.substr(0, numbered.size() - 8)));
            // No character cut in half: the stem is still valid UTF-8 (é is two bytes).
            const std::string stem = numbered.substr(0, numbered.size() - 8);
            EXPECT_TRUE(stem.empty() || (static_cast<unsigned char>(stem.back()) & 0xC0) != 0xC0);
            EXPECT_EQ(tree.read("R/Nuvato Organized/Documents/" + numbered), "the loose one");
            expectNothingLostIn(tree, before);
        }
    }
}

// The Trash shortens a name of 255 bytes so its info file fits, and still records where it was.
TEST(HostileNames, A255ByteDuplicateGoesToTheTrashAndKnowsItsPlace) {
    TempTree tree;
    const std::string longName = std::string(250, 'x') + ".data";
    tree.sizedFile(longName, 3000, 1, fixtureTime(10));
    tree.sizedFile("newer copy.data", 3000, 1, fixtureTime(20));
    const Inventory before = test::takeInventory(tree.work());

    const FastDuplicateResult result = executeFastDeleteDuplicates({tree.work()}, 2);

    EXPECT_EQ(result.duplicatesTrashed, 1);
    EXPECT_FALSE(tree.exists(longName));
    expectNothingLostIn(tree, before);
}

// Names a shell or a text rule could trip over, through every engine: each is moved, kept or
// trashed exactly as its plain twin would be, and the Trash records each byte of its old name.
TEST(HostileNames, NewlinesLeadingDashesAndInvalidUtf8) {
    const std::vector<std::string> names = {"line\nbreak bill.pdf",
                                            "-rf",
                                            "--version.txt",
                                            "-",
                                            "\xff\xfe invoice 2024-03.pdf",
                                            "half \xe6\x97 character.txt",
                                            "tab\there.jpg",
                                            "back\\slash.png",
                                            "%41 percent.pdf",
                                            "trailing dot.",
                                            "Tool\n.app"};
    struct Engine {
        const char* name;
        std::function<void(const Path&)> run;
    };
    const std::vector<Engine> engines = {
        {"Scan & Organize", [](const Path& root) { scanOrganize({root}); }},
        {"Group", [](const Path& root) { executeIntelligentGrouping({root}, 1); }},
        {"Delete Duplicates", [](const Path& root) { executeFastDeleteDuplicates({root}, 2); }},
        {"Merge", [](const Path& root) { executeMergeComprehensive({root}, 2); }},
        {"Latest Bills", [](const Path& root) { executeLatestBillsEngine({root}, 1); }},
    };
    for (const Engine& engine : engines) {
        SCOPED_TRACE(engine.name);
        TempTree tree;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Each name twice, in two folders, with the same bytes: duplicates and revisions.
            tree.sizedFile("R/" + names[i], 100 + i, static_cast<unsigned>(i), fixtureTime(10));
            tree.sizedFile("R/copies/" + names[i], 100 + i, static_cast<unsigned>(i),
                           fixtureTime(20));
        }
        const Inventory before = test::takeInventory(tree.work());

        engine.run(tree.path("R"));

        expectNothingLostIn(tree, before);
    }
}

// A file where the output folder should go: no category folder can be made, every move into one
// fails as a warning, and the file itself is left alone.
TEST(HostileNames, AFileNamedLikeTheOutputFolder) {
    for (const bool group : {false, true}) {
        SCOPED_TRACE(group ? "Group" : "Scan & Organize");
        TempTree tree;
        tree.file("R/Nuvato Organized", "not a folder");
        tree.file("R/report.pdf", "report");
        tree.file("R/photo.jpg", "photo");
        const Inventory before = test::takeInventory(tree.work());

        std::int64_t moved = 0;
        std::int64_t warnings = 0;
        if (group) {
            const GroupResult result = executeIntelligentGrouping({tree.path("R")}, 1);
            moved = result.movedCount;
            warnings = result.warningCount;
        } else {
            const LightningScanResult result = scanOrganize({tree.path("R")});
            moved = result.movedCount;
            warnings = result.warningCount;
        }

        EXPECT_EQ(moved, 0);
        EXPECT_EQ(warnings, 1); // the root is kept as it is, once, not each file's move
        EXPECT_EQ(tree.read("R/Nuvato Organized"), "not a folder");
        EXPECT_EQ(tree.read("R/report.pdf"), "report");
        expectNothingLostIn(tree, before);
    }
}

// A folder swapped for a link to somewhere else between the listing and the next step: the
// engines act on the link itself, never on what it points to.
TEST(HostileNames, AFolderSwappedForALinkMidRun) {
    const auto swapForLink = [](TempTree& tree, const Path& folder) {
        std::filesystem::rename(tree.path(folder), tree.path("moved away"));
        tree.symlink(folder, tree.path("Outside"));
    };

    {
        SCOPED_TRACE("Scan & Organize moves the link, not its target");
        TempTree tree;
        tree.file("R/Tool.app/Contents/Info.plist", "<plist/>");
        tree.file("Outside/secret.txt", "stays");
        FaultyFileSystem fs;
        fs.beforeNextCall(Op::moveItem, tree.path("R/Tool.app"),
                          [&] { swapForLink(tree, "R/Tool.app"); });
        const Inventory before = test::takeInventory(tree.work());

        scanOrganize({tree.path("R")}, fs);

        EXPECT_EQ(tree.read("Outside/secret.txt"), "stays");
        EXPECT_TRUE(
            std::filesystem::is_symlink(tree.path("R/Nuvato Organized/Applications/Tool.app")));
    }
    {
        SCOPED_TRACE("Delete Duplicates does not walk into the link");
        TempTree tree;
        tree.sizedFile("R/Sub/a.bin", 3000, 1, fixtureTime(10));
        tree.sizedFile("Outside/a copy.bin", 3000, 1, fixtureTime(20));
        tree.sizedFile("Outside/b.bin", 4000, 2, fixtureTime(10));
        tree.sizedFile("R/b copy.bin", 4000, 2, fixtureTime(20));
        FaultyFileSystem fs;
        fs.beforeNextCall(Op::walkEnter, tree.path("R/Sub"), [&] { swapForLink(tree, "R/Sub"); });

        const FastDuplicateResult result = executeFastDeleteDuplicates({tree.path("R")}, 2, fs);

        EXPECT_EQ(result.duplicatesFound, 0);
        EXPECT_TRUE(tree.exists("Outside/a copy.bin"));
        EXPECT_TRUE(tree.exists("Outside/b.bin"));
        EXPECT_TRUE(tree.trashedNames().empty());
    }
    {
        SCOPED_TRACE("Merge trashes the link, not the folder it points to");
        TempTree tree;
        tree.sizedFile("R/A/a.bin", 3000, 1, fixtureTime(10));
        tree.sizedFile("R/B/a.bin", 3000, 1, fixtureTime(10));
        tree.setModified("R/A", fixtureTime(10));
        tree.setModified("R/B", fixtureTime(20));
        tree.sizedFile("Outside/a.bin", 3000, 1, fixtureTime(10));
        FaultyFileSystem fs;
        fs.beforeNextCall(Op::trashItem, tree.path("R/A"), [&] { swapForLink(tree, "R/A"); });

        executeMergeComprehensive({tree.path("R")}, 2, fs);

        EXPECT_TRUE(tree.exists("Outside/a.bin"));
        EXPECT_TRUE(tree.exists("moved away/a.bin"));
    }
}

// Deeper than the walk keeps descriptors for, and than most tools expect: the copy at the bottom
// is found and trashed, the bill revision at the bottom too, and nothing is lost.
TEST(HostileNames, AVeryDeepTree) {
    Path deep;
    for (int level = 0; level < 400; ++level) {
        deep /= "d" + std::to_string(level % 10);
    }
    TempTree tree;
    tree.sizedFile(deep / "bottom.bin", 3000, 1, fixtureTime(10));
    tree.sizedFile("top.bin", 3000, 1, fixtureTime(20));
    tree.file(deep / "phone bill (1).pdf", "revision", fixtureTime(30));
    tree.file("phone bill.pdf", "bill", fixtureTime(10));
    const Inventory before = test::takeInventory(tree.work());

    const FastDuplicateResult duplicates = executeFastDeleteDuplicates({tree.work()}, 2);
    EXPECT_EQ(duplicates.duplicatesTrashed, 1);
    EXPECT_EQ(duplicates.foldersExamined, 401);
    EXPECT_FALSE(tree.exists(deep / "bottom.bin"));

    const LatestBillsResult bills = executeLatestBillsEngine({tree.work()}, 1);
    EXPECT_EQ(bills.obsoleteRevisionsTrashed, 1);
    EXPECT_TRUE(tree.exists("phone bill.pdf"));

    const ComprehensiveMergeResult merge = executeMergeComprehensive({tree.work()}, 2);
    EXPECT_EQ(merge.warningCount, 0);
    expectNothingLostIn(tree, before);
}

// One folder of 200,000 entries, organized in one go and then searched for duplicates.
TEST(HostileNames, AFolderOf200000Entries) {
    constexpr int entries = 200000;
    TempTree tree;
    const Path root = tree.folder("Huge");
    for (int i = 0; i < entries; ++i) {
        const Path file = root / ("f" + std::to_string(i) + (i % 2 == 0 ? ".txt" : ".jpg"));
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }

    const LightningScanResult organized = scanOrganize({root});
    EXPECT_EQ(organized.totalFiles, entries);
    EXPECT_EQ(organized.movedCount, entries);
    EXPECT_EQ(organized.warningCount, 0);
    EXPECT_EQ(organized.preview.size(), 250u);
    EXPECT_EQ(tree.names("Huge"), std::vector<std::string>{"Nuvato Organized"});
    EXPECT_EQ(tree.names("Huge/Nuvato Organized/Documents").size(), entries / 2u);
    EXPECT_EQ(tree.names("Huge/Nuvato Organized/Images").size(), entries / 2u);

    const FastDuplicateResult duplicates = executeFastDeleteDuplicates({root}, 4);
    EXPECT_EQ(duplicates.filesExamined, 0); // empty files are nobody's duplicates
    EXPECT_EQ(duplicates.warningCount, 0);
}

} // namespace
} // namespace nuvato

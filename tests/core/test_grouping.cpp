// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/grouping.h"
#include "core/plan/planning_file_system.h"
#include "core/platform/file_system.h"
#include "support/listing_engine_cases.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace nuvato {
namespace {

using test::FaultyFileSystem;
using test::fixtureTime;
using test::lstatSize;
using test::TempTree;

// Runs the grouping engine on temporary folder trees and compares its counts, preview, warnings
// and the resulting folders with what is expected. Loose entries of a root move into "Nuvato
// Organized" under a type folder, and into a family folder below it when at least two entries of
// that type share a stem in the same run. Later tests replace the file system with one that fails
// or interferes at a chosen call, or with one that records planned steps, to show that failures
// stay local and that files are neither replaced nor sent outside the root.
TEST(Grouping, MovesIntoTypeFoldersAndFamilyFoldersOfTwoOrMore) {
    TempTree tree;
    // The extra 400 milliseconds make it visible that the preview drops fractions: its time is
    // later compared with fixtureTime(0).
    const Timestamp modified = fixtureTime(0) + std::chrono::milliseconds(400);
    // The first five files hold one to five bytes, so a file that is skipped or counted twice
    // shows in the byte total.
    tree.file("Inbox/Report final.docx", "a", modified);
    tree.file("Inbox/Report v2.docx", "bb", modified);
    tree.file("Inbox/report (3).docx", "ccc", modified);
    tree.file("Inbox/IMG_0001.jpg", "dddd", modified);
    tree.file("Inbox/IMG_0002.JPG", "eeeee", modified);
    tree.file("Inbox/budget.xlsx", "f", modified);
    tree.file("Inbox/Trip.jpg", "g", modified);
    tree.file("Inbox/Trip.mov", "h", modified);
    tree.file("Inbox/Electric bill March 2024.pdf", "i", modified);
    tree.file("Inbox/Receipt.png", "j", modified);
    tree.file("Inbox/Tool.app/Contents/Info.plist", "<plist/>");
    // Set after the content exists, because creating Contents inside the bundle updates the
    // folder's own modification time.
    tree.setModified("Inbox/Tool.app", modified);
    // This folder, the hidden file and the link below are the three entries that must stay in
    // place and out of the counts.
    tree.file("Inbox/Archive/old.txt", "stays");
    tree.file("Inbox/.hidden.txt", "stays");
    tree.symlink("Inbox/shortcut.txt", tree.path("Inbox/Archive/old.txt"));
    // The size of a folder entry depends on the file system, so it is measured here instead of
    // being written as a number.
    const std::int64_t bundleSize = lstatSize(tree.path("Inbox/Tool.app"));
    std::vector<std::string> listing;
    // The listing has to be taken before the run, which empties the folder; its order is the one
    // the preview is checked against.
    ASSERT_FALSE(localFileSystem().listNames(tree.path("Inbox"), listing));

    const GroupResult result = executeIntelligentGrouping({tree.path("Inbox")}, 8);

    EXPECT_EQ(tree.names("Inbox"), (std::vector<std::string>{".hidden.txt", "Archive",
                                                             "Nuvato Organized", "shortcut.txt"}));
    // Keys are relative to the output folder, and the empty key is that folder itself. Three
    // Report files and two Img files earn a family folder. Trip has one photo and one video, which
    // is one member per type, so both lie directly in their type folders.
    const std::map<std::string, std::vector<std::string>> expectedFolders = {
        {"", {"Applications", "Bills", "Documents", "Invoices", "Photos", "Videos"}},
        {"Documents", {"Report", "budget.xlsx"}},
        {"Documents/Report", {"Report final.docx", "Report v2.docx", "report (3).docx"}},
        {"Photos", {"Img", "Trip.jpg"}},
        {"Photos/Img", {"IMG_0001.jpg", "IMG_0002.JPG"}},
        {"Videos", {"Trip.mov"}},
        {"Bills", {"Electric bill March 2024.pdf"}},
        {"Invoices", {"Receipt.png"}},
        {"Applications", {"Tool.app"}},
        {"Applications/Tool.app/Contents", {"Info.plist"}},
    };
    for (const auto& [folder, names] : expectedFolders) {
        EXPECT_EQ(tree.names("Inbox/Nuvato Organized/" + folder), names) << folder;
    }
    // A number that was already in the name is kept, and the content travels with it.
    EXPECT_EQ(tree.read("Inbox/Nuvato Organized/Documents/Report/report (3).docx"), "ccc");

    // Ten files plus Tool.app, which counts as one entry although it is a folder with content.
    EXPECT_EQ(result.totalFiles, 11);
    // The ten files add up to 20 bytes; the bundle adds the size of its folder entry.
    EXPECT_EQ(result.totalBytes, 1 + 2 + 3 + 4 + 5 + 1 + 1 + 1 + 1 + 1 + bundleSize);
    // The root alone: neither Archive nor the inside of the bundle is examined as a folder.
    EXPECT_EQ(result.foldersExamined, 1);
    EXPECT_EQ(result.movedCount, 11);
    // Report and Img; type folders are not counted as groups.
    EXPECT_EQ(result.groupsCreated, 2);
    EXPECT_EQ(result.warningCount, 0);

    // The preview follows the order of the moves, which is the listing order.
    ASSERT_EQ(result.preview.size(), 11u);
    // Removing the three entries that stay from the listing leaves the expected order of moves.
    std::vector<std::string> moveOrder;
    for (const std::string& name : listing) {
        if (name != "Archive" && name != ".hidden.txt" && name != "shortcut.txt") {
            moveOrder.push_back(name);
        }
    }
    // The pointers refer into result.preview, which is const and so keeps its elements in place
    // while the map is used.
    std::map<std::string, const ScannedFile*> byName;
    for (std::size_t i = 0; i < result.preview.size(); ++i) {
        EXPECT_EQ(result.preview[i].name(), moveOrder[i]);
        byName[result.preview[i].name()] = &result.preview[i];
    }
    const Path organized = tree.path("Inbox/Nuvato Organized");
    const ScannedFile& report = *byName.at("Report v2.docx");
    // The preview gives the place after the move, not the one the file came from.
    EXPECT_EQ(report.url(), organized / "Documents" / "Report" / "Report v2.docx");
    EXPECT_EQ(report.size(), 2);
    EXPECT_EQ(report.modified(), fixtureTime(0)) << "whole seconds only";
    EXPECT_EQ(report.category(), NuvatoCategory::documents);
    // No digest is filled in for a grouped file.
    EXPECT_FALSE(report.sha256.has_value());
    EXPECT_FALSE(report.isDirectory);
    // The preview carries the category of the classifier, not the type folder.
    EXPECT_EQ(byName.at("Receipt.png")->category(), NuvatoCategory::bills);
    EXPECT_EQ(byName.at("IMG_0002.JPG")->category(), NuvatoCategory::images);
    const ScannedFile& tool = *byName.at("Tool.app");
    EXPECT_EQ(tool.url(), organized / "Applications" / "Tool.app");
    EXPECT_EQ(tool.category(), NuvatoCategory::applications);
    EXPECT_EQ(tool.size(), bundleSize);
    EXPECT_TRUE(tool.isDirectory);
}

TEST(Grouping, EdgeCases) {
    const std::vector<std::string> none;
    // Each row builds a tree, names the roots to group and lists the expected counts and folder
    // contents. Folders are given relative to the tree, so a row also shows what must be absent
    // from a folder it lists.
    const test::ListingCase cases[] = {
        {"revision words are removed also inside words",
         [](TempTree& t) {
             // Two pairs meet after stripping. Both notices become "Real Notice", and "photocopy"
             // loses "copy" and joins "photo", so two family folders are made.
             t.file("R/renewal notice.pdf");
             t.file("R/Renewal Notice v2.pdf");
             t.file("R/photocopy.png");
             t.file("R/photo.png");
         },
         {"R"},
         {.totalFiles = 4,
          .movedCount = 4,
          .warningCount = 0,
          .foldersExamined = 1,
          .groupsCreated = 2},
         {{"R/Nuvato Organized/Documents", {"Real Notice"}},
          {"R/Nuvato Organized/Documents/Real Notice",
           {"Renewal Notice v2.pdf", "renewal notice.pdf"}},
          {"R/Nuvato Organized/Photos/Photo", {"photo.png", "photocopy.png"}}}},
        {"names of only digits and revision words share the family General",
         [](TempTree& t) {
             // Both stems are stripped to nothing and fall back to General, which then counts like
             // any other family: two members in Documents make one folder.
             t.file("R/2024-03.pdf");
             t.file("R/final.txt");
         },
         {"R"},
         {.totalFiles = 2,
          .movedCount = 2,
          .warningCount = 0,
          .foldersExamined = 1,
          .groupsCreated = 1},
         {{"R/Nuvato Organized/Documents/General", {"2024-03.pdf", "final.txt"}}}},
        {"one family across two types makes no family folder",
         [](TempTree& t) {
             // Members are counted per type and family together. Photos and Videos each hold one
             // Trip, below the two needed, so groupsCreated stays 0.
             t.file("R/Trip.jpg");
             t.file("R/Trip.mov");
         },
         {"R"},
         {.totalFiles = 2,
          .movedCount = 2,
          .warningCount = 0,
          .foldersExamined = 1,
          .groupsCreated = 0},
         {{"R/Nuvato Organized", {"Photos", "Videos"}},
          {"R/Nuvato Organized/Photos", {"Trip.jpg"}},
          {"R/Nuvato Organized/Videos", {"Trip.mov"}}}},
        {"bill words inside longer words and receipts before extensions",
         [](TempTree& t) {
             // "gasket" is no bill word in itself but contains one, and "Receipt" outranks the
             // photo extension.
             t.file("R/gasket.pdf");
             t.file("R/Receipt.png");
         },
         {"R"},
         {.totalFiles = 2,
          .movedCount = 2,
          .warningCount = 0,
          .foldersExamined = 1,
          .groupsCreated = 0},
         {{"R/Nuvato Organized", {"Bills", "Invoices"}},
          {"R/Nuvato Organized/Bills", {"gasket.pdf"}}}},
        {"the .app suffix of a folder is case-sensitive, the type test is not",
         [](TempTree& t) {
             // Tool.App is not taken as a bundle, so it is an ordinary folder and stays,
             // uncounted. The file notes.APP still gets the type Applications, which leaves a
             // total of one.
             t.file("R/Tool.App/Contents/Info.plist");
             t.file("R/notes.APP", "x");
         },
         {"R"},
         {.totalFiles = 1,
          .movedCount = 1,
          .warningCount = 0,
          .foldersExamined = 1,
          .groupsCreated = 0},
         {{"R", {"Nuvato Organized", "Tool.App"}},
          {"R/Nuvato Organized/Applications", {"notes.APP"}}}},
        {"links, also one named like a bundle, and folders stay",
         [](TempTree& t) {
             // The targets lie outside the root, so the check of Elsewhere shows that the links
             // were not followed. As nothing qualifies for a move, R must not even gain an output
             // folder.
             t.file("Elsewhere/target.txt");
             t.folder("Elsewhere/Real.app");
             t.symlink("R/link.txt", t.path("Elsewhere/target.txt"));
             t.symlink("R/Link.app", t.path("Elsewhere/Real.app"));
             t.symlink("R/Relative.app", "../Elsewhere/Real.app");
             t.folder("R/Projects");
         },
         {"R"},
         {.totalFiles = 0,
          .movedCount = 0,
          .warningCount = 0,
          .foldersExamined = 1,
          .groupsCreated = 0},
         {{"R", {"Link.app", "Projects", "Relative.app", "link.txt"}},
          {"Elsewhere", {"Real.app", "target.txt"}}}},
        {"hidden entries, sub-folders and the two excluded names create nothing",
         [](TempTree& t) {
             // The file inside "Nuvato Grouped" stays uncounted, since loose entries are taken
             // from the root itself and not from folders below it.
             t.file("R/.hidden.txt");
             t.folder("R/Sub");
             t.file("R/Nuvato Grouped/a.txt");
         },
         {"R"},
         {.totalFiles = 0,
          .movedCount = 0,
          .warningCount = 0,
          .foldersExamined = 1,
          .groupsCreated = 0},
         {{"R", {".hidden.txt", "Nuvato Grouped", "Sub"}}}},
        {"two roots with one file each group per root",
         [](TempTree& t) {
             // The two reports share a type and a family but lie in different roots. Counted
             // together they would make a group of two; counted per root, each is alone and goes
             // straight into Documents.
             t.file("R1/Report v1.docx");
             t.file("R2/Report v1.docx");
         },
         {"R1", "R2"},
         {.totalFiles = 2,
          .movedCount = 2,
          .warningCount = 0,
          .foldersExamined = 2,
          .groupsCreated = 0},
         {{"R1/Nuvato Organized/Documents", {"Report v1.docx"}},
          {"R2/Nuvato Organized/Documents", {"Report v1.docx"}}}},
        {"the same folder twice, and through a link, is one folder",
         [](TempTree& t) {
             // Three given roots come down to one real folder, so foldersExamined is 1 and the two
             // images are counted once.
             t.file("R/IMG_1.jpg");
             t.file("R/IMG_2.jpg");
             t.symlink("Link to R", t.path("R"));
         },
         {"R", "R", "Link to R"},
         {.totalFiles = 2,
          .movedCount = 2,
          .warningCount = 0,
          .foldersExamined = 1,
          .groupsCreated = 1},
         {{"R", {"Nuvato Organized"}},
          {"R/Nuvato Organized/Photos/Img", {"IMG_1.jpg", "IMG_2.jpg"}}}},
        {"refused, missing and file roots",
         [](TempTree& t) { t.file("plain.txt"); },
         {"/", "/usr/local", "missing", "plain.txt"},
         {.totalFiles = 0,
          .movedCount = 0,
          .warningCount = 4,
          .foldersExamined = 0,
          .groupsCreated = 0},
         {{"", {"plain.txt"}}}},
    };
    for (const test::ListingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each row, because a run moves the files it finds.
        TempTree tree;
        c.setup(tree);
        const GroupResult result = executeIntelligentGrouping(test::rootsIn(tree, c.roots), 4);
        EXPECT_EQ(test::countsOf(result), c.expected);
        // The rows move far fewer files than the preview can hold, so each move must have its
        // preview entry.
        EXPECT_EQ(result.preview.size(), static_cast<std::size_t>(c.expected.movedCount));
        // Every warning here concerns one item, which the result names.
        EXPECT_EQ(static_cast<std::int64_t>(result.failures.size()), result.warningCount);
        test::expectFolderContents(tree, c.folders);
    }
    std::error_code ec;
    // A refused root must not have gained an output folder. The overload with an error code keeps
    // a failed lookup from throwing.
    EXPECT_FALSE(std::filesystem::exists("/usr/local/Nuvato Organized", ec));
}

TEST(Grouping, LaterRunCountsOnlyItsOwnLooseEntries) {
    TempTree tree;
    tree.file("R/Report v1.docx", "one");
    tree.file("R/Report v2.docx", "two");
    tree.file("R/budget.xlsx", "first");
    // The first run puts the two reports into Documents/Report and the lone budget directly into
    // Documents.
    executeIntelligentGrouping({tree.path("R")}, 1);
    tree.file("R/Report v3.docx", "three");
    // Takes the name that the first run has already used in Documents, which forces a numbered
    // name.
    tree.file("R/budget.xlsx", "second");

    const GroupResult second = executeIntelligentGrouping({tree.path("R")}, 1);

    // A lone newcomer goes to its type folder even though its family folder exists.
    EXPECT_EQ(second.groupsCreated, 0);
    EXPECT_EQ(second.movedCount, 2);
    EXPECT_EQ(
        tree.names("R/Nuvato Organized/Documents"),
        (std::vector<std::string>{"Report", "Report v3.docx", "budget (2).xlsx", "budget.xlsx"}));
    EXPECT_EQ(tree.names("R/Nuvato Organized/Documents/Report"),
              (std::vector<std::string>{"Report v1.docx", "Report v2.docx"}));
    // The contents tell which file got the number: the earlier one keeps both its name and its
    // bytes, and the newcomer becomes "budget (2).xlsx".
    EXPECT_EQ(tree.read("R/Nuvato Organized/Documents/budget.xlsx"), "first");
    EXPECT_EQ(tree.read("R/Nuvato Organized/Documents/budget (2).xlsx"), "second");
}

TEST(Grouping, PreviewStopsAtOneHundredWhileMovesGoOn) {
    TempTree tree;
    // Thirty files more than the preview holds, so a limit that also stopped the moves would show
    // in movedCount.
    for (int i = 0; i < 130; ++i) {
        tree.file("R/song" + std::to_string(i) + ".mp3", "x");
    }
    ProgressSink sink;

    const GroupResult result =
        executeIntelligentGrouping({tree.path("R")}, 1, localFileSystem(), &sink);

    EXPECT_EQ(result.movedCount, 130);
    EXPECT_EQ(result.preview.size(), 100u);
    EXPECT_EQ(result.groupsCreated, 1); // every name is of the family "Song"
    EXPECT_EQ(tree.names("R/Nuvato Organized/Music/Song").size(), 130u);
    // Progress counts the items beyond the preview limit too, so it ends at 130.
    EXPECT_EQ(sink.itemsExamined.load(), result.totalFiles);
    // The stage is not reset at the end; the sink still shows the last one entered.
    EXPECT_EQ(sink.stage.load(), ProgressStage::organizing);
}

// Every fault is one warning and the run goes on with the next entry and the next root.
TEST(Grouping, FailuresAreCountedAndTheRunGoesOn) {
    using Op = FaultyFileSystem::Op;
    // The first row is the baseline of four files, four moves and one family. The other rows add a
    // single fault each, so their differences from it are the effect of that fault.
    const test::ListingFaultCase cases[] = {
        {"no fault",
         [](FaultyFileSystem&, TempTree&) {},
         {.totalFiles = 4,
          .movedCount = 4,
          .warningCount = 0,
          .foldersExamined = 2,
          .groupsCreated = 1},
         {{"A/Nuvato Organized/Photos/Img", {"IMG_1.jpg", "IMG_2.jpg"}}}},
        {"unreadable root",
         [](FaultyFileSystem& fs, TempTree& t) {
             // The three files of A are never seen, so the total falls to 1, yet A still counts as
             // an examined folder and B is organized as usual.
             fs.failOn(Op::listNames, t.path("A"), std::errc::permission_denied);
         },
         {.totalFiles = 1,
          .movedCount = 1,
          .warningCount = 1,
          .foldersExamined = 2,
          .groupsCreated = 0},
         {{"A", {"IMG_1.jpg", "IMG_2.jpg", "notes.txt"}},
          {"B/Nuvato Organized/Music", {"song.mp3"}}}},
        {"an unreadable entry leaves its family one member short",
         [](FaultyFileSystem& fs, TempTree& t) {
             // An entry without a status is left out of the total and of its family. Img then has
             // one member, and IMG_1.jpg goes directly into Photos.
             fs.failOn(Op::status, t.path("A/IMG_2.jpg"), std::errc::io_error);
         },
         {.totalFiles = 3,
          .movedCount = 3,
          .warningCount = 1,
          .foldersExamined = 2,
          .groupsCreated = 0},
         {{"A", {"IMG_2.jpg", "Nuvato Organized"}}, {"A/Nuvato Organized/Photos", {"IMG_1.jpg"}}}},
        {"a failed move still counts the family",
         [](FaultyFileSystem& fs, TempTree& t) {
             // Families are counted before the moves. IMG_2.jpg therefore still goes into Img,
             // even though it ends up alone there.
             fs.failOn(Op::moveItem, t.path("A/IMG_1.jpg"), std::errc::io_error);
         },
         {.totalFiles = 4,
          .movedCount = 3,
          .warningCount = 1,
          .foldersExamined = 2,
          .groupsCreated = 1},
         {{"A", {"IMG_1.jpg", "Nuvato Organized"}},
          {"A/Nuvato Organized/Photos/Img", {"IMG_2.jpg"}}}},
        {"a family folder that cannot be made fails its moves, not its count",
         [](FaultyFileSystem& fs, TempTree& t) {
             // Both images depend on this folder, which gives two warnings. They stay in A instead
             // of falling back to Photos, while notes.txt and song.mp3 still move.
             fs.failOn(Op::createFolder, t.path("A/Nuvato Organized/Photos/Img"),
                       std::errc::no_space_on_device);
         },
         {.totalFiles = 4,
          .movedCount = 2,
          .warningCount = 2,
          .foldersExamined = 2,
          .groupsCreated = 1},
         {{"A", {"IMG_1.jpg", "IMG_2.jpg", "Nuvato Organized"}},
          {"A/Nuvato Organized/Documents", {"notes.txt"}}}},
    };
    for (const test::ListingFaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.file("A/IMG_1.jpg", "1");
        tree.file("A/IMG_2.jpg", "2");
        tree.file("A/notes.txt", "notes");
        tree.file("B/song.mp3", "song");
        // A new faulty file system for each row, so that a fault set for one row cannot reach the
        // next.
        FaultyFileSystem fs;
        c.inject(fs, tree);

        const GroupResult result =
            executeIntelligentGrouping({tree.path("A"), tree.path("B")}, 4, fs);

        EXPECT_EQ(test::countsOf(result), c.expected);
        EXPECT_EQ(result.preview.size(), static_cast<std::size_t>(c.expected.movedCount));
        test::expectFolderContents(tree, c.folders);
    }
}

// A link where a type or family folder belongs, put there before the run or during it, could send
// the moves anywhere: that root's moves are not made, with one warning.
TEST(Grouping, MovesNeverLeaveTheChosenFolder) {
    // Setup receives both objects, because a link can be placed in the tree beforehand or by a
    // hook that runs during a move.
    struct Case {
        const char* name;
        std::function<void(TempTree&, FaultyFileSystem&)> setup;
    };
    const Case cases[] = {
        {"the output folder is a link",
         [](TempTree& t, FaultyFileSystem&) {
             t.symlink("R/Nuvato Organized", t.path("Outside"));
         }},
        {"a family folder is a link",
         [](TempTree& t, FaultyFileSystem&) {
             // Just the deepest folder is a link here, so a check of the output folder alone would
             // not notice it.
             t.symlink("R/Nuvato Organized/Photos/Img", t.path("Outside"));
         }},
        {"the type folder is swapped for a link during the run",
         [](TempTree& t, FaultyFileSystem& fs) {
             // The flag is on the heap because the hook outlives this setup call, and copies of
             // the hook must share one flag.
             auto done = std::make_shared<bool>(false);
             fs.beforeCall(FaultyFileSystem::Op::moveItem, [&t, done](const Path&) {
                 // The hook runs before each move but may swap just once; a second rename would
                 // pick up the link instead of the real folder.
                 if (!std::exchange(*done, true)) {
                     // The real folder has to leave before the link can take its name. It goes
                     // below Outside, so a move that followed the link would put a file there.
                     std::filesystem::rename(t.path("R/Nuvato Organized/Photos"),
                                             t.path("Outside/Moved"));
                     t.symlink("R/Nuvato Organized/Photos", t.path("Outside/Moved"));
                 }
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        // Must exist before setup runs, since the swap renames a folder into it.
        tree.folder("Outside");
        tree.file("R/IMG_1.jpg", "1");
        tree.file("R/IMG_2.jpg", "2");
        FaultyFileSystem fs;
        c.setup(tree, fs);

        const GroupResult result = executeIntelligentGrouping({tree.path("R")}, 1, fs);

        EXPECT_EQ(result.movedCount, 0);
        // The refusal is reported once for the root, not once for each of the two images.
        EXPECT_EQ(result.warningCount, 1);
        ASSERT_EQ(result.failures.size(), 1u);
        // The reason must be recognizable as a refused placement, distinct from an ordinary failed
        // move.
        EXPECT_TRUE(isPlacementRefusal(result.failures[0].reason));
        // The joined text is "12" just when both files are still in place with their own content.
        EXPECT_EQ(tree.read("R/IMG_1.jpg") + tree.read("R/IMG_2.jpg"), "12");
        // The search goes into subfolders because the swapped type folder now lies inside Outside.
        // Folders are allowed there, regular files are not.
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(tree.path("Outside"))) {
            EXPECT_FALSE(entry.is_regular_file()) << entry.path();
        }
    }
}

// Each move says why, in the user's words, for plans and journals: its type, and its family where
// it goes into a family folder, with the folder it fills.
TEST(Grouping, EveryMoveCarriesItsTypeAndFamilyAsItsReason) {
    TempTree tree;
    tree.file("R/IMG_1.jpg", "1");
    tree.file("R/IMG_2.jpg", "2");
    tree.file("R/budget.xlsx", "3");
    // Passed in place of the local file system; it collects the steps of the run, each with its
    // note, for the checks below.
    PlanningFileSystem plan;

    const GroupResult result = executeIntelligentGrouping({tree.path("R")}, 1, plan);

    EXPECT_EQ(result.movedCount, 3);
    std::map<Path, StepNote> notes;
    for (const Step& step : plan.steps()) {
        // Keyed by source path. A step that makes a folder appears under the path of that folder,
        // which is how the last two checks find theirs.
        notes[step.source] = step.note;
    }
    EXPECT_EQ(notes.at(tree.path("R/IMG_1.jpg")).reason, "Photos / Img");
    // The group is the destination folder relative to the root, whereas the reason leaves out the
    // output folder's name.
    EXPECT_EQ(notes.at(tree.path("R/IMG_1.jpg")).group, "Nuvato Organized/Photos/Img");
    EXPECT_EQ(notes.at(tree.path("R/budget.xlsx")).reason, "Documents");
    EXPECT_EQ(notes.at(tree.path("R/budget.xlsx")).group, "Nuvato Organized/Documents");
    // Making a folder carries the same reason as the moves that need it.
    EXPECT_EQ(notes.at(tree.path("R/Nuvato Organized/Photos/Img")).reason, "Photos / Img");
    EXPECT_EQ(notes.at(tree.path("R/Nuvato Organized/Documents")).reason, "Documents");
}

TEST(Grouping, LostRaceForANameIsAFailedMoveNeverAReplacedFile) {
    TempTree tree;
    tree.file("R/budget.xlsx", "ours");
    FaultyFileSystem fs;
    // The rival file appears right before the move itself, after the name was found free. A check
    // made beforehand cannot see it, so the move must refuse an existing destination.
    fs.beforeNextCall(FaultyFileSystem::Op::moveItem, tree.path("R/budget.xlsx"),
                      [&tree] { tree.file("R/Nuvato Organized/Documents/budget.xlsx", "theirs"); });

    const GroupResult result = executeIntelligentGrouping({tree.path("R")}, 1, fs);

    EXPECT_EQ(result.warningCount, 1);
    EXPECT_EQ(result.movedCount, 0);
    // A failed move leaves no preview entry.
    EXPECT_TRUE(result.preview.empty());
    // Both contents are checked: the rival was not overwritten, and our file is still at its
    // source.
    EXPECT_EQ(tree.read("R/Nuvato Organized/Documents/budget.xlsx"), "theirs");
    EXPECT_EQ(tree.read("R/budget.xlsx"), "ours");
}

} // namespace
} // namespace nuvato

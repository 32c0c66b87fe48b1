// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/journaling_file_system.h"
#include "core/plan/planning_file_system.h"
#include "core/platform/file_system.h"
#include "core/root_refusal.h"
#include "core/scan_organize.h"
#include "support/listing_engine_cases.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>

namespace nuvato {
namespace {

using test::FaultyFileSystem;
using test::fixtureTime;
using test::lstatSize;
using test::TempTree;
using Op = FaultyFileSystem::Op;

// Age in seconds, 180 days of 86400 each; the idle tests add it to a timestamp as
// std::chrono::seconds. A file has to be older than this to count as idle.
constexpr double idleThreshold = 15552000;
// Size in bytes, 100 * 1024 * 1024. A file of exactly this size already counts as large.
constexpr std::int64_t largeThreshold = 104857600;

// Kept in the order in which tree.names returns them, with capitals before small letters, because
// whole vectors are compared. A new category has to go in at its sorted place.
const std::vector<std::string> categoryFolderNames = {
    "Applications", "Archives", "Audio", "Bills", "Code", "Documents", "Images", "Other", "Videos"};

// Fixes both thresholds so that a test names just what it varies. The run takes its own idea of
// the present time; tests that depend on an exact age call executeLightningScanAndOrganizeAt
// instead.
LightningScanResult scan(const std::vector<Path>& roots, std::int64_t workers = 4,
                         FileSystem& fs = localFileSystem(), ProgressSink* sink = nullptr) {
    return executeLightningScanAndOrganize(roots, workers, idleThreshold, largeThreshold, fs, sink);
}

// The pointers lead into result.preview, so the result must outlive the map and stay unchanged.
// Two items with the same name would share one entry and the later would win, which is why a
// caller checks the size of the map.
std::map<std::string, const ScannedFile*> previewByName(const LightningScanResult& result) {
    std::map<std::string, const ScannedFile*> byName;
    for (const ScannedFile& item : result.preview) {
        byName[item.name()] = &item;
    }
    return byName;
}

TEST(ScanOrganize, MovesLooseEntriesIntoCategoryFolders) {
    TempTree tree;
    // The extra 700 milliseconds are there to be lost: the preview is later expected to give
    // fixtureTime(0) without them.
    const Timestamp old = fixtureTime(0) + std::chrono::milliseconds(700);
    tree.file("Inbox/report.pdf", "0123456789", old);
    tree.file("Inbox/photo.jpg", std::string(20, 'p'), old);
    tree.file("Inbox/song.mp3", std::string(30, 's')); // modified now: not idle
    // Shares its extension with report.pdf but is expected in Bills, so the name has to count for
    // more than the extension.
    tree.file("Inbox/Invoice_March.pdf", std::string(40, 'i'), old);
    tree.file("Inbox/script.py", std::string(50, 'c'), old);
    tree.file("Inbox/Makefile", "all:", old);
    tree.file("Inbox/clip.mov", "movie", old);
    tree.file("Inbox/backup.tar.gz", "gz", old);
    tree.file("Inbox/Photos.app/Contents/Info.plist", "<plist/>");
    // Set after the file inside is written, since creating an entry in a folder renews that
    // folder's modification time and the bundle would no longer be idle.
    tree.setModified("Inbox/Photos.app", old);
    tree.file("Inbox/Projects/plan.txt", "stays");
    tree.file("Inbox/.DS_Store", "hidden");
    tree.symlink("Inbox/link.txt", tree.path("Inbox/Projects/plan.txt"));
    // The bundle counts with the size of the folder entry itself, not with the sum of its
    // contents. It is measured before the scan, while the path still exists.
    const std::int64_t bundleSize = lstatSize(tree.path("Inbox/Photos.app"));

    const LightningScanResult result = scan({tree.path("Inbox")});

    // What stays behind is the hidden file, the ordinary sub-folder and the link; the output
    // folder is the one new entry.
    EXPECT_EQ(tree.names("Inbox"),
              (std::vector<std::string>{".DS_Store", "Nuvato Organized", "Projects", "link.txt"}));
    EXPECT_EQ(tree.names("Inbox/Nuvato Organized"), categoryFolderNames);
    const std::map<std::string, std::vector<std::string>> expectedFolders = {
        {"Applications", {"Photos.app"}}, {"Archives", {"backup.tar.gz"}},
        {"Audio", {"song.mp3"}},          {"Bills", {"Invoice_March.pdf"}},
        {"Code", {"script.py"}},          {"Documents", {"report.pdf"}},
        {"Images", {"photo.jpg"}},        {"Other", {"Makefile"}},
        {"Videos", {"clip.mov"}}};
    for (const auto& [folder, names] : expectedFolders) {
        EXPECT_EQ(tree.names("Inbox/Nuvato Organized/" + folder), names) << folder;
    }
    EXPECT_EQ(tree.read("Inbox/Nuvato Organized/Documents/report.pdf"), "0123456789");
    EXPECT_TRUE(tree.exists("Inbox/Nuvato Organized/Applications/Photos.app/Contents/Info.plist"));
    EXPECT_EQ(tree.read("Inbox/Projects/plan.txt"), "stays");

    // The files add up to 161 bytes, with 4 for Makefile, 5 for clip.mov and 2 for backup.tar.gz.
    // The bundle's own entry comes on top.
    const std::int64_t bytes = 10 + 20 + 30 + 40 + 50 + 4 + 5 + 2 + bundleSize;
    // Eight files and one bundle make nine items. Eight are idle because song.mp3 has just been
    // written, and there are nine types because each category receives exactly one item.
    EXPECT_EQ(result.stats, (ScanStats{.totalFiles = 9,
                                       .totalBytes = bytes,
                                       .idleFiles = 8,
                                       .largeFiles = 0,
                                       .typeCount = 9}));
    EXPECT_EQ(result.totalFiles, 9);
    // Counts the chosen roots; Projects and the inside of the bundle do not add to it.
    EXPECT_EQ(result.foldersExamined, 1);
    EXPECT_EQ(result.movedCount, 9);
    EXPECT_EQ(result.warningCount, 0);

    const auto preview = previewByName(result);
    ASSERT_EQ(preview.size(), 9u);
    const Path organized = tree.path("Inbox/Nuvato Organized");
    const ScannedFile& report = *preview.at("report.pdf");
    // The preview gives the place after the move, not the one where the entry was found.
    EXPECT_EQ(report.url(), organized / "Documents" / "report.pdf");
    EXPECT_EQ(report.size(), 10);
    EXPECT_EQ(report.modified(), fixtureTime(0)) << "whole seconds only";
    EXPECT_EQ(report.category(), NuvatoCategory::documents);
    EXPECT_FALSE(report.sha256.has_value());
    EXPECT_FALSE(report.isDirectory);
    const ScannedFile& bundle = *preview.at("Photos.app");
    EXPECT_EQ(bundle.url(), organized / "Applications" / "Photos.app");
    EXPECT_EQ(bundle.category(), NuvatoCategory::applications);
    EXPECT_EQ(bundle.size(), bundleSize);
    EXPECT_TRUE(bundle.isDirectory);
    EXPECT_EQ(preview.at("Invoice_March.pdf")->category(), NuvatoCategory::bills);
}

TEST(ScanOrganize, SecondRunAddsNewArrivalsUnderFreeNames) {
    TempTree tree;
    tree.file("Inbox/report.pdf", "first");
    tree.file("Inbox/photo.jpg", "photo");
    // The first run serves to leave an output folder with a report.pdf already in it.
    scan({tree.path("Inbox")});
    tree.file("Inbox/report.pdf", "second");
    tree.file("Inbox/notes.txt", "notes");

    const LightningScanResult second = scan({tree.path("Inbox")});

    // Just the two new arrivals count. The output folder of the first run and the files in it are
    // not examined again.
    EXPECT_EQ(second.totalFiles, 2);
    EXPECT_EQ(second.movedCount, 2);
    // Both arrivals are Documents. The photo from the first run adds no type, since the statistics
    // cover this run alone.
    EXPECT_EQ(second.stats.typeCount, 1);
    EXPECT_EQ(tree.names("Inbox"), std::vector<std::string>{"Nuvato Organized"});
    // The number goes before the extension and starts at 2. The numbered name sorts first because
    // a space comes before a dot.
    EXPECT_EQ(tree.names("Inbox/Nuvato Organized/Documents"),
              (std::vector<std::string>{"notes.txt", "report (2).pdf", "report.pdf"}));
    EXPECT_EQ(tree.read("Inbox/Nuvato Organized/Documents/report.pdf"), "first");
    EXPECT_EQ(tree.read("Inbox/Nuvato Organized/Documents/report (2).pdf"), "second");
    EXPECT_EQ(tree.names("Inbox/Nuvato Organized/Images"), std::vector<std::string>{"photo.jpg"});
    const auto preview = previewByName(second);
    // The preview lists the file under the name it received, so looking for a second report.pdf
    // would find nothing.
    ASSERT_TRUE(preview.contains("report (2).pdf"));
    EXPECT_EQ(preview.at("report (2).pdf")->url(),
              tree.path("Inbox/Nuvato Organized/Documents/report (2).pdf"));
}

TEST(ScanOrganize, NumberedNamesMetInTheSameRunNeverReplaceEachOther) {
    TempTree tree;
    // Both loose files can want the same numbered name: a.txt is taken here, so the loose a.txt
    // would become "a (2).txt", which is also the name of the other loose file.
    tree.file("R/Nuvato Organized/Documents/a.txt", "earlier");
    tree.file("R/a.txt", "loose");
    tree.file("R/a (2).txt", "loose two");

    const LightningScanResult result = scan({tree.path("R")}, 1);

    EXPECT_EQ(result.movedCount, 2);
    EXPECT_EQ(result.warningCount, 0);
    // Which file gets which number depends on the order of the listing, so the contents are
    // compared and not the names. A replaced file would show as a missing text.
    std::multiset<std::string> contents;
    for (const std::string& name : tree.names("R/Nuvato Organized/Documents")) {
        contents.insert(tree.read("R/Nuvato Organized/Documents/" + name));
    }
    EXPECT_EQ(contents, (std::multiset<std::string>{"earlier", "loose", "loose two"}));
    EXPECT_EQ(tree.read("R/Nuvato Organized/Documents/a.txt"), "earlier");
}

TEST(ScanOrganize, EdgeCases) {
    // Marks a folder that must be there with nothing in it.
    const std::vector<std::string> none;
    const test::ListingCase cases[] = {
        {"empty root",
         [](TempTree& t) { t.folder("R"); },
         {"R"},
         {.totalFiles = 0, .movedCount = 0, .warningCount = 0, .foldersExamined = 1},
         {{"R", none}}},
        {"only hidden entries and the two excluded names",
         [](TempTree& t) {
             // Nothing here brings about an output folder: the expected listing of R has no
             // "Nuvato Organized", while in the next case two plain sub-folders are enough for it.
             t.file("R/.hidden.txt");
             t.file("R/.cache/x.txt");
             t.file("R/Nuvato Grouped/a.txt");
         },
         {"R"},
         {.totalFiles = 0, .movedCount = 0, .warningCount = 0, .foldersExamined = 1},
         {{"R", {".cache", ".hidden.txt", "Nuvato Grouped"}}, {"R/Nuvato Grouped", {"a.txt"}}}},
        {"only sub-folders still get the nine folders",
         [](TempTree& t) {
             // These folders are neither counted nor moved, but their presence in R still leads to
             // the whole set of category folders.
             t.folder("R/A");
             t.folder("R/B");
         },
         {"R"},
         {.totalFiles = 0, .movedCount = 0, .warningCount = 0, .foldersExamined = 1},
         {{"R", {"A", "B", "Nuvato Organized"}},
          {"R/Nuvato Organized", categoryFolderNames},
          {"R/Nuvato Organized/Documents", none},
          {"R/Nuvato Organized/Other", none}}},
        {"an .app folder moves whole, other folders and packages stay",
         [](TempTree& t) {
             // The bundle counts as one item however much it holds, and its inner path must arrive
             // intact. Photos differs from it just by the missing suffix, and Essay.pages is a
             // folder with another suffix; both stay.
             t.file("R/Photos.app/Contents/MacOS/Photos", "binary");
             t.folder("R/Photos");
             t.file("R/Essay.pages/index.xml");
         },
         {"R"},
         {.totalFiles = 1, .movedCount = 1, .warningCount = 0, .foldersExamined = 1},
         {{"R", {"Essay.pages", "Nuvato Organized", "Photos"}},
          {"R/Nuvato Organized/Applications", {"Photos.app"}},
          {"R/Nuvato Organized/Applications/Photos.app/Contents/MacOS", {"Photos"}}}},
        {"a file Tool.APP is classified as an application",
         [](TempTree& t) { t.file("R/Tool.APP", "x"); },
         {"R"},
         {.totalFiles = 1, .movedCount = 1, .warningCount = 0, .foldersExamined = 1},
         {{"R", {"Nuvato Organized"}}, {"R/Nuvato Organized/Applications", {"Tool.APP"}}}},
        {"a folder Tool.APP is skipped",
         [](TempTree& t) { t.file("R/Tool.APP/Contents/Info.plist"); },
         {"R"},
         {.totalFiles = 0, .movedCount = 0, .warningCount = 0, .foldersExamined = 1},
         {{"R", {"Nuvato Organized", "Tool.APP"}}, {"R/Nuvato Organized/Applications", none}}},
        {"links stay, also one named like a bundle",
         [](TempTree& t) {
             // The targets lie outside the chosen root, and their folder is listed afterwards to
             // show that nothing was moved through a link.
             t.file("Elsewhere/target.txt", "target");
             t.folder("Elsewhere/Real.app");
             t.symlink("R/link.txt", t.path("Elsewhere/target.txt"));
             t.symlink("R/Link.app", t.path("Elsewhere/Real.app"));
         },
         {"R"},
         {.totalFiles = 0, .movedCount = 0, .warningCount = 0, .foldersExamined = 1},
         {{"R", {"Link.app", "Nuvato Organized", "link.txt"}},
          {"R/Nuvato Organized/Applications", none},
          {"Elsewhere", {"Real.app", "target.txt"}}}},
        {"the same folder twice, and through a link, is one folder",
         [](TempTree& t) {
             // Three ways of naming R must lead to one pass. A second pass over the same folder
             // would raise foldersExamined above 1.
             t.file("R/a.txt");
             t.file("R/b.jpg");
             t.symlink("Link to R", t.path("R"));
         },
         {"R", "R", "Link to R"},
         {.totalFiles = 2, .movedCount = 2, .warningCount = 0, .foldersExamined = 1},
         {{"R", {"Nuvato Organized"}},
          {"R/Nuvato Organized/Documents", {"a.txt"}},
          {"R/Nuvato Organized/Images", {"b.jpg"}}}},
        {"two roots with one file each",
         [](TempTree& t) {
             // The same name in both roots is no conflict, because each root gets its own output
             // folder: both files stay a.txt and neither is numbered.
             t.file("R1/a.txt");
             t.file("R2/a.txt");
         },
         {"R1", "R2"},
         {.totalFiles = 2, .movedCount = 2, .warningCount = 0, .foldersExamined = 2},
         {{"R1/Nuvato Organized/Documents", {"a.txt"}},
          {"R2/Nuvato Organized/Documents", {"a.txt"}}}},
        {"a root written with dot-dot is standardized",
         [](TempTree& t) {
             // The file has to land in R itself, although the root is given as R/sub/../ with a
             // trailing slash. The folder sub exists, so the path is also valid on disk.
             t.file("R/a.txt");
             t.folder("R/sub");
         },
         {"R/sub/../"},
         {.totalFiles = 1, .movedCount = 1, .warningCount = 0, .foldersExamined = 1},
         {{"R", {"Nuvato Organized", "sub"}}, {"R/Nuvato Organized/Documents", {"a.txt"}}}},
        {"the file-system root and a protected folder are refused",
         [](TempTree&) {},
         {"/", "/usr/local"},
         {.totalFiles = 0, .movedCount = 0, .warningCount = 2, .foldersExamined = 0},
         {}},
        {"a missing root and a root that is a file",
         [](TempTree& t) { t.file("plain.txt", "text"); },
         {"missing", "plain.txt"},
         {.totalFiles = 0, .movedCount = 0, .warningCount = 2, .foldersExamined = 0},
         {{"", {"plain.txt"}}}},
    };
    for (const test::ListingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh tree, so nothing left by an earlier one can alter its
        // counts.
        TempTree tree;
        c.setup(tree);
        const LightningScanResult result = scan(test::rootsIn(tree, c.roots));
        EXPECT_EQ(test::countsOf(result), c.expected);
        EXPECT_EQ(result.stats.totalFiles, c.expected.totalFiles);
        // No case moves more than two items, far below the limits of the preview, so each moved
        // item has to appear in it.
        EXPECT_EQ(result.preview.size(), static_cast<std::size_t>(c.expected.movedCount));
        // Every warning here concerns one item, which the result names.
        EXPECT_EQ(static_cast<std::int64_t>(result.failures.size()), result.warningCount);
        test::expectFolderContents(tree, c.folders);
    }
    // These two places are outside the temporary tree, so the real disk is checked for traces of
    // the refused roots. The overload with an error code does not throw if a place cannot be
    // looked at.
    std::error_code ec;
    EXPECT_FALSE(std::filesystem::exists("/usr/local/Nuvato Organized", ec));
    EXPECT_FALSE(std::filesystem::exists("/Nuvato Organized", ec));
}

// A link where the output folder or a category folder belongs, put there before the run or during
// it, could send the moves anywhere: that root's moves are not made, with one warning.
TEST(ScanOrganize, MovesNeverLeaveTheChosenFolder) {
    struct Case {
        const char* name;
        std::function<void(TempTree&)> setup;
        // Expected totalFiles, and also the switch for the setup: zero means the root is given up
        // before its entries are examined, more than zero means the swap is made during the run.
        std::int64_t examined;
    };
    // The hook runs before each move, but the swap must happen once: a second rename would act on
    // the link itself. The flag is held by a shared pointer because the hook outlives this call,
    // and the tree is captured by reference, so it must outlive the file system.
    const auto swapDocumentsOnFirstMove = [](TempTree& t, FaultyFileSystem& fs) {
        auto done = std::make_shared<bool>(false);
        fs.beforeCall(Op::moveItem, [&t, done](const Path&) {
            if (!std::exchange(*done, true)) {
                std::filesystem::rename(t.path("R/Nuvato Organized/Documents"),
                                        t.path("Outside/Moved"));
                t.symlink("R/Nuvato Organized/Documents", t.path("Outside/Moved"));
            }
        });
    };
    const Case cases[] = {
        {"the output folder is a link",
         [](TempTree& t) { t.symlink("R/Nuvato Organized", t.path("Outside")); }, 0},
        {"a category folder is a link",
         [](TempTree& t) { t.symlink("R/Nuvato Organized/Documents", t.path("Outside")); }, 0},
        {"the output folder is a file", [](TempTree& t) { t.file("R/Nuvato Organized", "x"); }, 0},
        {"a category folder is swapped for a link during the run", [](TempTree&) {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.folder("Outside");
        tree.file("R/a.txt", "a");
        tree.file("R/b.txt", "b");
        tree.file("R/c.txt", "c");
        c.setup(tree);
        // Declared after the tree, which its hook refers to, so it is destroyed first.
        FaultyFileSystem fs;
        if (c.examined > 0) {
            swapDocumentsOnFirstMove(tree, fs);
        }

        // One worker makes the moves one after another, so the plain bool in the hook is never
        // reached by two threads at once.
        const LightningScanResult result = scan({tree.path("R")}, 1, fs);

        EXPECT_EQ(result.movedCount, 0);
        EXPECT_EQ(result.totalFiles, c.examined);
        // One warning for the root even in the swap case, where three entries were examined and
        // none of them was moved.
        EXPECT_EQ(result.warningCount, 1);
        ASSERT_EQ(result.failures.size(), 1u);
        EXPECT_TRUE(isPlacementRefusal(result.failures[0].reason));
        // Joined in this order, the texts give "abc" only if all three files are still in R with
        // their own contents.
        EXPECT_EQ(tree.read("R/a.txt") + tree.read("R/b.txt") + tree.read("R/c.txt"), "abc");
        // The swapped Documents folder may turn up here as Outside/Moved. What must not turn up,
        // at any depth, is a file.
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(tree.path("Outside"))) {
            EXPECT_FALSE(entry.is_regular_file()) << entry.path();
        }
    }
}

// A run goes through its journal: the journal keeps the guarantee of the folder it opens.
TEST(ScanOrganize, AJournaledRunNeverMovesIntoAFolderSwappedForALink) {
    TempTree tree;
    tree.folder("Outside");
    tree.file("R/a.txt", "a");
    FaultyFileSystem faulty;
    // Hooked to the inner file system, so the swap happens beneath the journal, right before the
    // move itself. By then the category folder has been made and the move is on its way to it.
    faulty.beforeNextCall(Op::moveItem, tree.path("R/a.txt"), [&tree] {
        std::filesystem::rename(tree.path("R/Nuvato Organized/Documents"),
                                tree.path("Outside/Moved"));
        tree.symlink("R/Nuvato Organized/Documents", tree.path("Outside/Moved"));
    });
    JournalingFileSystem journaled(faulty);

    const LightningScanResult result = scan({tree.path("R")}, 1, journaled);

    EXPECT_EQ(result.movedCount, 0);
    EXPECT_EQ(result.warningCount, 1);
    EXPECT_EQ(tree.read("R/a.txt"), "a");
    // This is the renamed Documents folder, now outside R. It would hold a.txt if the move had
    // followed either the link or the folder itself.
    EXPECT_EQ(tree.names("Outside/Moved"), std::vector<std::string>{});
}

// Each write says why, in the user's words, for plans and journals: a move its category and the
// folder it fills, a folder made the category it is made for.
TEST(ScanOrganize, EveryWriteCarriesItsCategoryAsItsReason) {
    TempTree tree;
    tree.file("R/report.pdf", "r");
    tree.file("R/photo.jpg", "p");
    // Records the writes as steps and leaves the disk alone, yet the run reports its moves as
    // made: movedCount is 2 while both files stay in R.
    PlanningFileSystem plan;

    const LightningScanResult result = scan({tree.path("R")}, 1, plan);

    EXPECT_EQ(result.movedCount, 2);
    std::map<Path, StepNote> moves;
    std::map<Path, StepNote> folders;
    // Moves are keyed by the file they take, the rest by the folder they make. Whatever is not a
    // move lands in folders, so a step of an unexpected kind at a new path would upset the count
    // of ten.
    for (const Step& step : plan.steps()) {
        (step.action == StepAction::move ? moves : folders)[step.source] = step.note;
    }
    const StepNote& report = moves.at(tree.path("R/report.pdf"));
    EXPECT_EQ(report.reason, "Documents");
    EXPECT_EQ(report.group, "Nuvato Organized/Documents");
    const StepNote& photo = moves.at(tree.path("R/photo.jpg"));
    EXPECT_EQ(photo.reason, "Images");
    EXPECT_EQ(photo.group, "Nuvato Organized/Images");
    EXPECT_EQ(folders.size(), 10u); // the output folder and its nine category folders
    EXPECT_EQ(folders.at(tree.path("R/Nuvato Organized/Videos")).reason, "Videos");
    for (const auto& [folder, note] : folders) {
        EXPECT_FALSE(note.reason.empty()) << folder;
    }
    EXPECT_EQ(tree.names("R"), (std::vector<std::string>{"photo.jpg", "report.pdf"}));
}

// Moved one level down, a relative link would point at nothing; as a link it is no bundle.
TEST(ScanOrganize, ARelativeLinkNamedLikeABundleStaysAndStillResolves) {
    TempTree tree;
    tree.file("Elsewhere/Real.app/Contents/Info.plist", "<plist/>");
    // The target is read from where the link lies. From R it leads to Elsewhere/Real.app; from
    // R/Nuvato Organized/Applications it would lead to R/Nuvato Organized/Elsewhere/Real.app,
    // which does not exist.
    tree.symlink("R/Tool.app", "../Elsewhere/Real.app");

    const LightningScanResult result = scan({tree.path("R")});

    EXPECT_EQ(result.totalFiles, 0);
    EXPECT_EQ(result.movedCount, 0);
    // is_symlink looks at the link itself, while the next check goes through it. Together they
    // show that the link was neither replaced by a copy nor broken.
    EXPECT_TRUE(std::filesystem::is_symlink(tree.path("R/Tool.app")));
    EXPECT_TRUE(tree.exists("R/Tool.app/Contents/Info.plist"));
}

TEST(ScanOrganize, MissingFileAndRefusedRootsAreNamedWithTheirReasons) {
    TempTree tree;
    tree.file("plain.txt", "text");

    const LightningScanResult result =
        scan({tree.path("missing"), tree.path("plain.txt"), Path("/usr/local")});

    // The failures are expected in the order in which the roots were given. The size is asserted
    // first because the indexing below would otherwise read past the end.
    ASSERT_EQ(result.failures.size(), 3u);
    EXPECT_EQ(result.failures[0].path, tree.path("missing"));
    EXPECT_EQ(result.failures[0].reason, std::errc::no_such_file_or_directory);
    EXPECT_EQ(result.failures[1].path, tree.path("plain.txt"));
    EXPECT_EQ(result.failures[1].reason, std::errc::not_a_directory);
    EXPECT_EQ(result.failures[2].path, Path("/usr/local"));
    // The same field holds system errors and the program's own refusals, so callers can compare it
    // with std::errc or with RootRefusal.
    EXPECT_EQ(result.failures[2].reason, RootRefusal::protectedPlace);
    // None of these roots was entered, so none counts. A root that exists but cannot be listed
    // does count, as the fault cases further down show.
    EXPECT_EQ(result.foldersExamined, 0);
}

TEST(ScanOrganize, LargeFromTheThresholdOn) {
    TempTree tree;
    // Sparse files: the size is what counts, not the blocks.
    std::filesystem::resize_file(tree.file("R/at-threshold.bin"), largeThreshold);
    std::filesystem::resize_file(tree.file("R/one-byte-less.bin"), largeThreshold - 1);

    const LightningScanResult result = scan({tree.path("R")});

    // The limit itself is included: 104857600 bytes are large, 104857599 are not.
    EXPECT_EQ(result.stats.largeFiles, 1);
    EXPECT_EQ(result.stats.totalBytes, 2 * largeThreshold - 1);
    EXPECT_EQ(result.stats.typeCount, 1); // both "Other"
}

TEST(ScanOrganize, IdleWhenTheWholeSecondAgeExceedsTheThreshold) {
    struct IdleCase {
        const char* name;
        // Positive values make the file younger and negative ones older, since the offset is added
        // to its modification time.
        std::chrono::milliseconds modifiedOffset; // from the reference minus the threshold
        std::chrono::milliseconds referenceFraction;
        bool idle;
    };
    using std::chrono::milliseconds;
    // In the last case the file lies 900 ms after the base time and the reference 500 ms after its
    // own. With the 900 ms dropped the age is 15552000.5 seconds and idle; with them kept it would
    // be 15551999.6 and not idle.
    const IdleCase cases[] = {
        {"exactly the threshold", milliseconds(0), milliseconds(0), false},
        {"one second older", milliseconds(-1000), milliseconds(0), true},
        {"a second younger", milliseconds(1000), milliseconds(0), false},
        // The modification time loses its fraction, the reference time keeps its own.
        {"fraction of the file dropped", milliseconds(900), milliseconds(0), false},
        {"reference half a second later", milliseconds(0), milliseconds(500), true},
        {"dropped fraction makes it idle", milliseconds(900), milliseconds(500), true},
    };
    const auto threshold = std::chrono::seconds(static_cast<long long>(idleThreshold));
    // A file modified at fixtureTime(0) is exactly as old as the threshold at this moment, which
    // is not yet idle.
    const Timestamp reference = fixtureTime(0) + threshold;
    for (const IdleCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.file("R/old.txt", "x", fixtureTime(0) + c.modifiedOffset);
        // Takes the reference time as an argument, so the half seconds in the table do not depend
        // on the clock.
        const LightningScanResult result =
            executeLightningScanAndOrganizeAt({tree.path("R")}, 2, idleThreshold, largeThreshold,
                                              reference + c.referenceFraction, localFileSystem());
        EXPECT_EQ(result.stats.idleFiles, c.idle ? 1 : 0);
        EXPECT_EQ(result.totalFiles, 1);
    }
}

TEST(ScanOrganize, ChunkSizeKeepsAboutFourChunksPerWorkerWithinBounds) {
    struct ChunkCase {
        std::size_t entries;
        std::int64_t workers;
        std::size_t chunk;
    };
    // The size is entries / (workers * 4), rounded down and kept within 64 and 512: 16383 / 32
    // gives 511, and 1000 / 32 gives 31, raised to 64. With 0 or -3 workers the expected 300
    // equals division by one, not by four. For 1 << 30 workers the product is 2 to the power of
    // 32, more than 32 bits can hold.
    const ChunkCase cases[] = {
        {1000, 8, 64},   {100000, 8, 512},  {0, 8, 64},          {3200, 8, 100},
        {16384, 8, 512}, {16383, 8, 511},   {2340, 9, 65},       {300, 0, 300},
        {300, -3, 300},  {1000000, 1, 512}, {1000, 1 << 30, 64},
    };
    for (const ChunkCase& c : cases) {
        EXPECT_EQ(lightningScanChunkSize(c.entries, c.workers), c.chunk)
            << c.entries << " entries, " << c.workers << " workers";
    }
}

// Names as the engine will see them, so a test can tell which chunk a moved name came from.
std::vector<std::string> listingOrder(const Path& folder) {
    std::vector<std::string> names;
    // listNames fills the vector and returns an error that tests false on success.
    EXPECT_FALSE(localFileSystem().listNames(folder, names));
    return names;
}

TEST(ScanOrganize, PreviewHoldsTwentyPerChunkAndTwoHundredFiftyOverall) {
    struct PreviewCase {
        std::size_t files;
        std::size_t preview;
    };
    // With 8 workers every chunk holds 64 names: 50 files are one chunk, 100 are two, 1000 are 16.
    const PreviewCase cases[] = {{10, 10}, {50, 20}, {100, 40}, {1000, 250}};
    // A chunk gives at most 20 items: 50 files give 20, and 100 files split into 64 and 36 give
    // 40. From 1000 files, 16 chunks could give 320, which the overall limit cuts to 250.
    for (const PreviewCase& c : cases) {
        SCOPED_TRACE(c.files);
        TempTree tree;
        for (std::size_t i = 0; i < c.files; ++i) {
            tree.file("R/file" + std::to_string(i) + (i % 2 == 0 ? ".txt" : ".png"), "x");
        }
        // Taken before the scan, which moves the files out of this folder.
        const std::vector<std::string> order = listingOrder(tree.path("R"));
        const LightningScanResult result = scan({tree.path("R")}, 8);

        EXPECT_EQ(result.movedCount, static_cast<std::int64_t>(c.files));
        EXPECT_EQ(result.totalFiles, static_cast<std::int64_t>(c.files));
        EXPECT_EQ(result.preview.size(), c.preview);
        // The position in the listing divided by 64 is the number of the chunk: position 63
        // belongs to chunk 0, position 64 to chunk 1.
        std::map<std::size_t, std::size_t> perChunk;
        std::set<std::string> seen;
        for (const ScannedFile& item : result.preview) {
            // All names differ and the output folder is new, so no file is renamed and each
            // preview name can be found in the old listing.
            const auto at = std::find(order.begin(), order.end(), item.name());
            ASSERT_NE(at, order.end()) << item.name();
            ++perChunk[static_cast<std::size_t>(at - order.begin()) / 64];
            EXPECT_TRUE(seen.insert(item.name()).second) << "listed twice: " << item.name();
            EXPECT_TRUE(std::filesystem::is_regular_file(item.url())) << item.url();
        }
        // The total alone would not reveal an uneven split, such as 25 items from one chunk and 15
        // from another.
        for (const auto& [chunk, count] : perChunk) {
            EXPECT_LE(count, 20u) << "chunk " << chunk;
        }
        // The limits apply to the preview alone; all the files must have been moved.
        EXPECT_EQ(tree.names("R/Nuvato Organized/Documents").size() +
                      tree.names("R/Nuvato Organized/Images").size(),
                  c.files);
    }
}

TEST(ScanOrganize, SinkCountsExaminedEntriesInTheOrganizingStage) {
    TempTree tree;
    // 300 / 16 is below the minimum, so the chunks hold 64 names and there are five of them. Their
    // counts have to add up in the one sink.
    for (int i = 0; i < 300; ++i) {
        tree.file("R/f" + std::to_string(i) + ".txt", "x");
    }
    tree.folder("R/sub"); // not examined
    ProgressSink sink;

    const LightningScanResult result = scan({tree.path("R")}, 4, localFileSystem(), &sink);

    EXPECT_EQ(result.totalFiles, 300);
    EXPECT_EQ(sink.itemsExamined.load(), result.totalFiles);
    // The files hold 300 bytes together, yet this counter stays at zero: the run reports entries,
    // not bytes.
    EXPECT_EQ(sink.bytesExamined.load(), 0);
    EXPECT_EQ(sink.stage.load(), ProgressStage::organizing);
}

// Every fault is one warning and the run goes on with the next entry and the next root.
TEST(ScanOrganize, FailuresAreCountedAndTheRunGoesOn) {
    const std::vector<std::string> none;
    const test::ListingFaultCase cases[] = {
        {"no fault",
         [](FaultyFileSystem&, TempTree&) {},
         {.totalFiles = 4, .movedCount = 4, .warningCount = 0, .foldersExamined = 2},
         {{"A", {"Nuvato Organized"}}, {"B", {"Nuvato Organized"}}}},
        {"unreadable root",
         [](FaultyFileSystem& fs, TempTree& t) {
             // Root A still counts as examined, but nothing is made in it: its listing shows the
             // two files and no output folder.
             fs.failOn(Op::listNames, t.path("A"), std::errc::permission_denied);
         },
         {.totalFiles = 2, .movedCount = 2, .warningCount = 1, .foldersExamined = 2},
         {{"A", {"photo.jpg", "report.pdf"}}, {"B/Nuvato Organized/Documents", {"notes.txt"}}}},
        {"unreadable entry",
         [](FaultyFileSystem& fs, TempTree& t) {
             // An entry whose status cannot be read is left out of totalFiles, so the count is 3
             // and the file stays where it was.
             fs.failOn(Op::status, t.path("A/report.pdf"), std::errc::io_error);
         },
         {.totalFiles = 3, .movedCount = 3, .warningCount = 1, .foldersExamined = 2},
         {{"A", {"Nuvato Organized", "report.pdf"}}, {"A/Nuvato Organized/Images", {"photo.jpg"}}}},
        {"failed move",
         [](FaultyFileSystem& fs, TempTree& t) {
             // Here the entry was examined before the fault, so it counts in totalFiles but not in
             // movedCount: 4 against 3.
             fs.failOn(Op::moveItem, t.path("B/notes.txt"), std::errc::io_error);
         },
         {.totalFiles = 4, .movedCount = 3, .warningCount = 1, .foldersExamined = 2},
         {{"B", {"Nuvato Organized", "notes.txt"}},
          {"B/Nuvato Organized/Audio", {"song.mp3"}},
          {"B/Nuvato Organized/Documents", none}}},
        {"a category folder that cannot be made fails only the moves into it",
         [](FaultyFileSystem& fs, TempTree& t) {
             // The other eight folders are still made and the photo is moved. The folder that
             // failed and the move that needed it give one warning together.
             fs.failOn(Op::createFolder, t.path("A/Nuvato Organized/Documents"),
                       std::errc::no_space_on_device);
         },
         {.totalFiles = 4, .movedCount = 3, .warningCount = 1, .foldersExamined = 2},
         {{"A", {"Nuvato Organized", "report.pdf"}},
          {"A/Nuvato Organized",
           {"Applications", "Archives", "Audio", "Bills", "Code", "Images", "Other", "Videos"}}}},
    };
    for (const test::ListingFaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.file("A/report.pdf", "report");
        tree.file("A/photo.jpg", "photo");
        tree.file("B/notes.txt", "notes");
        tree.file("B/song.mp3", "song");
        FaultyFileSystem fs;
        // Faults are set on a file system made for this case, so they cannot reach the next one.
        c.inject(fs, tree);

        const LightningScanResult result = scan({tree.path("A"), tree.path("B")}, 4, fs);

        EXPECT_EQ(test::countsOf(result), c.expected);
        EXPECT_EQ(result.preview.size(), static_cast<std::size_t>(c.expected.movedCount));
        test::expectFolderContents(tree, c.folders);
    }
}

// The free name is only checked, not reserved: whoever takes it first keeps it.
TEST(ScanOrganize, LostRaceForANameIsAFailedMoveNeverAReplacedFile) {
    TempTree tree;
    tree.file("R/report.pdf", "ours");
    tree.file("R/other.pdf", "other");
    FaultyFileSystem fs;
    const Path taken = tree.path("R/Nuvato Organized/Documents/report.pdf");
    // The hook runs when the free name has been chosen but the file not yet moved, which is the
    // gap in which another program could take that name.
    fs.beforeNextCall(FaultyFileSystem::Op::moveItem, tree.path("R/report.pdf"),
                      [&tree] { tree.file("R/Nuvato Organized/Documents/report.pdf", "theirs"); });

    const LightningScanResult result = scan({tree.path("R")}, 2, fs);

    EXPECT_EQ(result.warningCount, 1);
    EXPECT_EQ(result.movedCount, 1);
    // The file that lost its place was examined and still counts; movedCount and the preview leave
    // it out.
    EXPECT_EQ(result.totalFiles, 2);
    EXPECT_EQ(tree.read("R/Nuvato Organized/Documents/report.pdf"), "theirs");
    EXPECT_EQ(tree.read("R/report.pdf"), "ours");
    ASSERT_EQ(result.preview.size(), 1u);
    EXPECT_EQ(result.preview[0].name(), "other.pdf");
    EXPECT_TRUE(std::filesystem::exists(taken));
}

TEST(ScanOrganize, ManyWorkersOnOneFolderLoseNothing) {
    TempTree tree;
    const char* extensions[] = {".txt", ".jpg", ".mp3", ".zip", ".py", ".mov", ".bin"};
    for (std::size_t i = 0; i < 3000; ++i) {
        // The extensions repeat every 7 files and the sizes every 5, so each extension occurs with
        // all sizes from 0 to 4 bytes, empty files included.
        tree.file("R/item" + std::to_string(i) + extensions[i % 7], std::string(i % 5, 'x'));
    }
    // 3000 / 64 rounds down to 46, which is raised to 64, so the 16 workers share 47 chunks and
    // fill the same category folders at once.
    const LightningScanResult result = scan({tree.path("R")}, 16);

    EXPECT_EQ(result.totalFiles, 3000);
    EXPECT_EQ(result.movedCount, 3000);
    EXPECT_EQ(result.warningCount, 0);
    // One type for each of the seven extensions; no file here belongs to Applications or Bills.
    EXPECT_EQ(result.stats.typeCount, 7);
    std::int64_t bytes = 0;
    // Five files in a row add 0 + 1 + 2 + 3 + 4 = 10 bytes, so the 600 groups make 6000.
    for (int i = 0; i < 3000; ++i) {
        bytes += i % 5;
    }
    EXPECT_EQ(result.stats.totalBytes, bytes);
    // Counted on disk and not taken from the result, so a file replaced by another would be
    // noticed even if the counters agreed.
    std::size_t onDisk = 0;
    for (const std::string& folder : categoryFolderNames) {
        onDisk += tree.names("R/Nuvato Organized/" + folder).size();
    }
    EXPECT_EQ(onDisk, 3000u);
    EXPECT_EQ(tree.names("R"), std::vector<std::string>{"Nuvato Organized"});
    // 47 chunks with up to 20 items each offer far more than 250, so the overall limit decides.
    EXPECT_EQ(result.preview.size(), 250u);
}

} // namespace
} // namespace nuvato

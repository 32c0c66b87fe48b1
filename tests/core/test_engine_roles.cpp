// SPDX-License-Identifier: GPL-3.0-or-later
// Folder roles in every engine: a reference folder is compared and never changed, a copy in it is
// the one kept, and what is excluded is not walked. Each engine has one table over the same
// situations: a reference member older than the others, every member in reference folders, one
// folder chosen both ways, a reference reached through a link, a normal folder inside a reference
// and the reverse, and exclusions matching a folder and a file.

#include "core/fast_duplicates.h"
#include "core/folder_roles.h"
#include "core/grouping.h"
#include "core/latest_bills.h"
#include "core/merge.h"
#include "core/plan/planning_file_system.h"
#include "core/scan_organize.h"
#include "support/random_tree.h"
#include "support/temp_tree.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace nuvato {
namespace {

using test::fixtureTime;
using test::TempTree;

// Both limits are handed only to executeLightningScanAndOrganize; the Group runs over the same
// table take no such arguments.
constexpr double idleThreshold = 15552000;
constexpr std::int64_t largeThreshold = 104857600;

// The path may name a link or a folder inside another chosen one, and the same path may be listed
// twice with different roles. A folder given no role counts as normal.
struct Chosen {
    std::string path; // below the tree's work folder
    FolderRole role = FolderRole::normal;
};

// One row of a table. build lays out a fresh tree before the folders are turned into roots, so
// links and nested folders exist by the time an engine sees them. The names in present and absent
// are checked after the real run, and absent also after the planning run.
struct RoleCase {
    const char* name;
    std::function<void(TempTree&)> build;
    std::vector<Chosen> folders;
    std::vector<std::string> excluded; // a text starting with "work:" is a path below work()
    std::vector<std::string> present;  // still where it was after the run
    // May also name something that must never come into being, such as an output folder inside a
    // reference; the check only asks that nothing is at that path.
    std::vector<std::string> absent;   // no longer there
};

// Keeps the folders in the order of the row, so a row can put the normal choice before or after
// the reference one. The path is joined as text and not resolved here, so a chosen link reaches
// the engine as a link.
OperationRoots operationRootsOf(const RoleCase& c, TempTree& tree) {
    OperationRoots roots;
    for (const Chosen& folder : c.folders) {
        roots.folders.push_back({tree.work().native() + "/" + folder.path, folder.role});
    }
    for (const std::string& exclusion : c.excluded) {
        // substr(5) cuts off the five characters of "work:": "work:inbox/cache" becomes the full
        // path of inbox/cache in this tree, while "*.part" goes through unchanged.
        roots.excluded.push_back(
            exclusion.starts_with("work:") ? tree.path(exclusion.substr(5)).native() : exclusion);
    }
    return roots;
}

// Every item below the reference folders, by path, as it was: nothing there may change.
std::map<Path, test::InventoryItem> referenceContents(const OperationRoots& roots) {
    std::map<Path, test::InventoryItem> contents;
    for (const Path& reference : roots.references()) {
        std::error_code ec;
        // A reference may be chosen through a link, so the link is resolved first and the
        // inventory is taken of the real folder. canonical needs an existing path and reports
        // through ec instead of throwing.
        const Path real = std::filesystem::canonical(reference, ec);
        // A reference that cannot be resolved adds nothing. If it could be resolved before a run
        // and not after, expectSame then reports its items as gone.
        if (ec) {
            continue;
        }
        const test::Inventory inventory = test::takeInventory(real);
        for (const auto& [path, id] : inventory.byPath) {
            // byPath leads to an id and items holds the record under that id. The inventory is
            // const, so at is used: it throws on an unknown id instead of adding an empty record.
            contents[path] = inventory.items.at(id);
        }
    }
    return contents;
}

// Compares in two passes, because neither alone is enough: the first finds items that are missing
// or changed, the second those that are new. The checks are non-fatal, so one run reports the
// differences together.
void expectSame(const std::map<Path, test::InventoryItem>& before,
                const std::map<Path, test::InventoryItem>& after) {
    for (const auto& [path, item] : before) {
        const auto now = after.find(path);
        if (now == after.end()) {
            ADD_FAILURE() << "gone from a reference folder: " << path;
            continue;
        }
        // The time counts as much as the contents: a file rewritten with the same bytes but a new
        // modification time fails here.
        EXPECT_TRUE(now->second.contentHash == item.contentHash &&
                    now->second.modified == item.modified && now->second.type == item.type)
            << "changed in a reference folder: " << path;
    }
    for (const auto& [path, item] : after) {
        EXPECT_TRUE(before.contains(path)) << "appeared in a reference folder: " << path;
    }
}

using Engine = std::function<void(const OperationRoots&, FileSystem&)>;

// A plan of the same run proposes no step in a reference folder, and a step for every item the
// run removes or moves.
void expectPlanKeepsReferences(const RoleCase& c, TempTree& tree, const OperationRoots& roots,
                               const Engine& engine) {
    // The engine runs against the planning file system, and the steps it recorded are then judged
    // by the same roots. The tree must not have been through the real run yet, since the last loop
    // looks at what still exists.
    PlanningFileSystem planning;
    engine(roots, planning);
    FolderRoleMatcher roles(roots, localFileSystem());
    std::vector<Path> sources;
    for (const Step& step : planning.steps()) {
        // A kept member may well lie in a reference folder, so unchecked steps have to be passed
        // over before the checks below, which would reject it.
        if (!step.checked) {
            continue; // the kept member of a group
        }
        // For this action the source is the folder to be made. It is left out of sources, so
        // making a folder never passes for the step that removes or moves an absent item.
        if (step.action == StepAction::createFolder) {
            EXPECT_FALSE(roles.isInReferenceFolder(step.source)) << "planned: " << step.source;
            continue;
        }
        EXPECT_FALSE(roles.isReferenceProtected(step.source)) << "planned: " << step.source;
        // Only a move has a destination to judge; a free source is not enough if the item would
        // land in a reference folder.
        if (step.action == StepAction::move) {
            EXPECT_FALSE(roles.isInReferenceFolder(step.destination))
                << "planned into: " << step.destination;
        }
        sources.push_back(step.source);
    }
    for (const std::string& item : c.absent) {
        const Path path = tree.path(item);
        // A step on a folder also covers what lies below it. The added "/" keeps the match to
        // whole names: a source inbox/A covers inbox/A/1.jpg but not inbox/Album.
        const bool planned = std::any_of(sources.begin(), sources.end(), [&](const Path& source) {
            return path == source || path.native().starts_with(source.native() + "/");
        });
        // An item that was never there, such as an output folder that must not appear, needs no
        // step. One that exists and has no step fails, even if the real run would remove it.
        EXPECT_TRUE(planned || !tree.exists(item)) << "no step for: " << item;
    }
}

// Gives each row its own tree and runs the engine twice on it, first as a plan and then for real.
// The plan must come first: after the real run the absent items are gone, and the search for their
// steps would pass without proving anything.
void runTable(const std::vector<RoleCase>& cases, const Engine& engine) {
    for (const RoleCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        c.build(tree);
        const OperationRoots roots = operationRootsOf(c, tree);
        const auto before = referenceContents(roots);
        expectPlanKeepsReferences(c, tree, roots, engine);
        // Compared once after the plan and once after the real run, both against the state before
        // either, so a failure shows which of the two touched a reference.
        expectSame(before, referenceContents(roots));
        engine(roots, localFileSystem());
        expectSame(before, referenceContents(roots));
        for (const std::string& item : c.present) {
            EXPECT_TRUE(tree.exists(item)) << "should stay: " << item;
        }
        for (const std::string& item : c.absent) {
            EXPECT_FALSE(tree.exists(item)) << "should be gone: " << item;
        }
    }
}

constexpr FolderRole normal = FolderRole::normal;
constexpr FolderRole reference = FolderRole::reference;

// The duplicate-file table, shared by Delete Duplicates and the file stage of Merge. No two
// top-level folders here are equal, so Merge's folder stage has nothing to do.
std::vector<RoleCase> duplicateFileCases() {
    return {
        {"a reference member older than the others is kept",
         [](TempTree& t) {
             // The contents are equal, so the three files form one group. The reference copy has
             // the earliest time; keeping the newest would have saved inbox/copy.txt instead.
             t.file("ref/a.txt", "same", fixtureTime(1));
             t.file("inbox/a.txt", "same", fixtureTime(5));
             t.file("inbox/copy.txt", "same", fixtureTime(9));
         },
         {{"inbox", normal}, {"ref", reference}},
         {},
         {"ref/a.txt"},
         {"inbox/a.txt", "inbox/copy.txt"}},
        {"several reference members all stay",
         [](TempTree& t) {
             // The group has two kept members, not one: b.txt does not displace the older a.txt,
             // and the copy outside goes although it is the newest.
             t.file("ref/a.txt", "same", fixtureTime(1));
             t.file("ref/b.txt", "same", fixtureTime(2));
             t.file("inbox/c.txt", "same", fixtureTime(9));
         },
         {{"ref", reference}, {"inbox", normal}},
         {},
         {"ref/a.txt", "ref/b.txt"},
         {"inbox/c.txt"}},
        {"all members in reference folders: nothing moves",
         [](TempTree& t) {
             // Three equal files spread over two reference folders leave nothing that may go,
             // whatever their times. other.txt has contents of its own, so the normal folder is
             // walked but adds no member to the group.
             t.file("ref/a.txt", "same", fixtureTime(1));
             t.file("ref/deep/b.txt", "same", fixtureTime(9));
             t.file("old/c.txt", "same", fixtureTime(5));
             t.file("inbox/other.txt", "other", fixtureTime(5));
         },
         {{"inbox", normal}, {"ref", reference}, {"old", reference}},
         {},
         {"ref/a.txt", "ref/deep/b.txt", "old/c.txt", "inbox/other.txt"},
         {}},
        {"one folder chosen normal and reference is a reference",
         [](TempTree& t) {
             // Taken as a normal folder, both would lose a.txt, the older copy. That it stays
             // shows the reference role wins over the normal one.
             t.file("both/a.txt", "same", fixtureTime(1));
             t.file("both/b.txt", "same", fixtureTime(9));
         },
         {{"both", normal}, {"both", reference}},
         {},
         {"both/a.txt", "both/b.txt"},
         {}},
        {"a reference reached through a link",
         [](TempTree& t) {
             t.file("ref/a.txt", "same", fixtureTime(1));
             t.file("inbox/a.txt", "same", fixtureTime(9));
             t.symlink("to-ref", t.path("ref"));
         },
         {{"inbox", normal}, {"to-ref", reference}},
         {},
         {"ref/a.txt"},
         {"inbox/a.txt"}},
        {"a normal folder inside a reference is a reference",
         [](TempTree& t) {
             // sub is chosen as normal and even listed before ref, yet b.txt is kept along with
             // a.txt. Only inbox/c.txt lies outside the reference, so only it goes.
             t.file("ref/a.txt", "same", fixtureTime(1));
             t.file("ref/sub/b.txt", "same", fixtureTime(9));
             t.file("inbox/c.txt", "same", fixtureTime(5));
         },
         {{"ref/sub", normal}, {"ref", reference}, {"inbox", normal}},
         {},
         {"ref/a.txt", "ref/sub/b.txt"},
         {"inbox/c.txt"}},
        {"a reference inside a normal folder",
         [](TempTree& t) {
             t.file("inbox/keep/a.txt", "same", fixtureTime(1));
             t.file("inbox/b.txt", "same", fixtureTime(9));
         },
         {{"inbox", normal}, {"inbox/keep", reference}},
         {},
         {"inbox/keep/a.txt"},
         {"inbox/b.txt"}},
        {"excluded names are not compared, a folder's contents included",
         [](TempTree& t) {
             // Only inbox/a.txt (1) and inbox/sub/a.txt (5) are compared, and the newer stays. The
             // three excluded copies carry time 9: if one were compared, sub/a.txt would no longer
             // be the newest and would go too. They are excluded by pattern, by name and by path.
             t.file("inbox/a.txt", "same", fixtureTime(1));
             t.file("inbox/a.part", "same", fixtureTime(9));
             t.file("inbox/node_modules/a.txt", "same", fixtureTime(9));
             t.file("inbox/sub/a.txt", "same", fixtureTime(5));
             t.file("inbox/cache/a.txt", "same", fixtureTime(9));
         },
         {{"inbox", normal}},
         {"*.part", "node_modules", "work:inbox/cache"},
         {"inbox/sub/a.txt", "inbox/a.part", "inbox/node_modules/a.txt", "inbox/cache/a.txt"},
         {"inbox/a.txt"}},
    };
}

TEST(EngineRoles, DeleteDuplicates) {
    runTable(duplicateFileCases(), [](const OperationRoots& roots, FileSystem& fs) {
        executeFastDeleteDuplicates(roots, 2, fs);
    });
}

TEST(EngineRoles, MergeFiles) {
    runTable(duplicateFileCases(), [](const OperationRoots& roots, FileSystem& fs) {
        executeMergeComprehensive(roots, 2, fs);
    });
}

TEST(EngineRoles, DeleteDuplicatesCountsReferenceMembersAsKept) {
    TempTree t;
    t.file("ref/a.txt", "same", fixtureTime(1));
    t.file("ref/b.txt", "same", fixtureTime(2));
    t.file("inbox/c.txt", "same", fixtureTime(9));
    t.file("inbox/d.txt", "same", fixtureTime(8));
    t.file("ref/x.txt", "pair", fixtureTime(1));
    t.file("ref/y.txt", "pair", fixtureTime(2));
    const auto result = executeFastDeleteDuplicates(
        OperationRoots{{{t.path("inbox"), normal}, {t.path("ref"), reference}}, {}}, 2);
    EXPECT_EQ(result.filesExamined, 6);
    // a and b are kept and c and d go; the pair x and y, both references, is kept whole.
    EXPECT_EQ(result.duplicatesFound, 2);
    EXPECT_EQ(result.duplicatesTrashed, 2);
    // Counts kept members and not groups: a and b from one group, x and y from the other, although
    // a and x are not the newest of theirs.
    EXPECT_EQ(result.newestRetained, 4);
}

// Two top-level folders with the same files, each file as old as its folder; the contents are
// unique to each pair.
void equalFolders(TempTree& t, const std::string& a, const std::string& b, int older, int newer,
                  const std::string& contents = "album") {
    // The two files of a folder get different contents, "album1" and "album2", so they match their
    // counterparts in the other folder and not each other.
    t.file(a + "/1.jpg", contents + "1", fixtureTime(older));
    t.file(a + "/2.jpg", contents + "2", fixtureTime(older));
    // Has to follow the writes, because creating a file in a folder updates that folder's own
    // modification time.
    t.setModified(a, fixtureTime(older));
    t.file(b + "/1.jpg", contents + "1", fixtureTime(newer));
    t.file(b + "/2.jpg", contents + "2", fixtureTime(newer));
    t.setModified(b, fixtureTime(newer));
}

TEST(EngineRoles, MergeFolders) {
    const std::vector<RoleCase> cases = {
        {"a folder equal to one in a reference folder goes, whatever its time",
         [](TempTree& t) { equalFolders(t, "ref/Album", "inbox/Album copy", 1, 9); },
         {{"inbox", normal}, {"ref", reference}},
         {},
         {"ref/Album/1.jpg", "ref/Album/2.jpg"},
         {"inbox/Album copy"}},
        {"equal folders all in reference folders stay",
         [](TempTree& t) {
             // The second pair has other contents, so there are two groups of two and not one of
             // four: one pair within a single reference root, the other across two.
             equalFolders(t, "ref/A", "ref/B", 1, 9);
             equalFolders(t, "old/C", "ref/D", 1, 9, "other");
         },
         {{"ref", reference}, {"old", reference}},
         {},
         {"ref/A/1.jpg", "ref/B/1.jpg", "old/C/1.jpg", "ref/D/1.jpg"},
         {}},
        {"one folder chosen normal and reference is a reference",
         [](TempTree& t) { equalFolders(t, "both/A", "both/B", 1, 9); },
         {{"both", normal}, {"both", reference}},
         {},
         {"both/A/1.jpg", "both/B/1.jpg"},
         {}},
        {"a reference reached through a link",
         [](TempTree& t) {
             equalFolders(t, "ref/A", "inbox/A", 1, 9);
             t.symlink("to-ref", t.path("ref"));
         },
         {{"to-ref", reference}, {"inbox", normal}},
         {},
         {"ref/A/1.jpg"},
         {"inbox/A"}},
        {"folders inside a reference stay, also below a normal folder chosen inside it",
         [](TempTree& t) {
             // A and B both lie below ref, one of them through inner, so neither goes. C shows
             // that inner still serves as a reference: its newer equal in inbox is the one
             // removed.
             equalFolders(t, "ref/inner/A", "ref/B", 1, 9);
             equalFolders(t, "ref/inner/C", "inbox/C", 1, 9, "other");
         },
         {{"ref/inner", normal}, {"ref", reference}, {"inbox", normal}},
         {},
         {"ref/inner/A/1.jpg", "ref/B/1.jpg", "ref/inner/C/1.jpg"},
         {"inbox/C"}},
        {"a reference inside a normal folder, and a folder holding a reference",
         [](TempTree& t) {
             // A is the newer of the two (9 against 1) and still goes, because B is a reference.
             equalFolders(t, "inbox/A", "inbox/B", 9, 1);
             // Holder is the older of its pair and would be the one to go, but trashing it would
             // take the reference keep along. The row asks only that Holder itself stays, and says
             // nothing of the two pictures in it.
             equalFolders(t, "inbox/Holder", "inbox/Other", 1, 9, "other");
             t.file("inbox/Holder/keep/k.txt", "kept", fixtureTime(1));
             t.file("inbox/Other/keep/k.txt", "kept", fixtureTime(9));
             // Adding keep changed the time of both folders, so their times are set again;
             // otherwise Holder would not be reliably the older one.
             t.setModified("inbox/Holder", fixtureTime(1));
             t.setModified("inbox/Other", fixtureTime(9));
         },
         {{"inbox", normal}, {"inbox/B", reference}, {"inbox/Holder/keep", reference}},
         {},
         {"inbox/B/1.jpg", "inbox/Holder", "inbox/Other/1.jpg"},
         {"inbox/A"}},
        {"a folder holding an excluded item is never taken for a duplicate",
         [](TempTree& t) {
             // Apart from movie.part the two folders are equal and A is older. Trashing A would
             // carry off the excluded file with it, so the folder has to stay.
             equalFolders(t, "inbox/A", "inbox/B", 1, 9);
             t.file("inbox/A/movie.part", "partial");
             // Without this, writing movie.part would leave A with a fresh time, and it could
             // survive as the newest instead of for the excluded item in it.
             t.setModified("inbox/A", fixtureTime(1));
             // Here the older folder is itself excluded, so inbox/C has nothing to be compared
             // with and both stay.
             equalFolders(t, "inbox/node_modules", "inbox/C", 1, 9, "other");
         },
         {{"inbox", normal}},
         {"*.part", "node_modules"},
         {"inbox/A/movie.part", "inbox/B/1.jpg", "inbox/node_modules/1.jpg",
          "inbox/node_modules/2.jpg", "inbox/C/1.jpg"},
         {}},
    };
    runTable(cases, [](const OperationRoots& roots, FileSystem& fs) {
        executeMergeComprehensive(roots, 2, fs);
    });
}

// The values go into the XML unescaped, so they must not contain characters such as & or <.
std::string plistOf(const std::string& identifier, const std::string& version) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "  <key>CFBundleIdentifier</key>\n  <string>" +
           identifier + "</string>\n  <key>CFBundleVersion</key>\n  <string>" + version +
           "</string>\n</dict>\n</plist>\n";
}

// The identifier is the same for all bundles, which makes them builds of one application; the
// version tells them apart. It also goes into the tool's contents, so bundles of different
// versions are not equal folders. The time is set last, after the writes, and is chosen apart from
// the version so that the two can disagree.
void build(TempTree& t, const std::string& bundle, const std::string& version, int time) {
    t.file(bundle + "/Contents/Info.plist", plistOf("com.example.tool", version));
    t.file(bundle + "/Contents/MacOS/tool", "tool " + version);
    t.setModified(bundle, fixtureTime(time));
}

TEST(EngineRoles, MergeApplicationBuilds) {
    const std::vector<RoleCase> cases = {
        {"a reference build older than builds outside stays; the newest outside wins outside",
         [](TempTree& t) {
             // The reference has the lowest version and the latest time, and stays only for its
             // role. Outside it, version 3 beats version 2, so Tool.app goes and Tool 2.app stays.
             build(t, "ref/Tool.app", "1", 9);
             build(t, "inbox/Tool.app", "2", 1);
             build(t, "inbox/Tool 2.app", "3", 1);
         },
         {{"inbox", normal}, {"ref", reference}},
         {},
         {"ref/Tool.app", "inbox/Tool 2.app"},
         {"inbox/Tool.app"}},
        {"a newest reference build supersedes every build outside",
         [](TempTree& t) {
             // Version 5 in the reference is above 2 and 3, so no build outside is kept, not even
             // the better of the two. Their later time does not help them.
             build(t, "ref/Tool.app", "5", 1);
             build(t, "inbox/Tool.app", "2", 9);
             build(t, "inbox/Tool 2.app", "3", 9);
         },
         {{"inbox", normal}, {"ref", reference}},
         {},
         {"ref/Tool.app"},
         {"inbox/Tool.app", "inbox/Tool 2.app"}},
        {"builds all in reference folders stay",
         [](TempTree& t) {
             build(t, "ref/Tool.app", "1", 1);
             build(t, "old/Tool.app", "2", 9);
         },
         {{"ref", reference}, {"old", reference}},
         {},
         {"ref/Tool.app", "old/Tool.app"},
         {}},
        {"one folder chosen normal and reference is a reference",
         [](TempTree& t) {
             build(t, "both/Tool.app", "1", 1);
             build(t, "both/Tool 2.app", "2", 9);
         },
         {{"both", reference}, {"both", normal}},
         {},
         {"both/Tool.app", "both/Tool 2.app"},
         {}},
        {"a reference reached through a link",
         [](TempTree& t) {
             // The build outside has version 0 but the later time, so it goes by its version,
             // measured against a reference known only through the link.
             build(t, "ref/Tool.app", "1", 1);
             build(t, "inbox/Tool.app", "0", 9);
             t.symlink("to-ref", t.path("ref"));
         },
         {{"inbox", normal}, {"to-ref", reference}},
         {},
         {"ref/Tool.app"},
         {"inbox/Tool.app"}},
        {"a normal folder inside a reference is a reference",
         [](TempTree& t) {
             build(t, "ref/apps/Tool.app", "1", 1);
             build(t, "ref/apps/Tool 2.app", "2", 9);
         },
         {{"ref", reference}, {"ref/apps", normal}},
         {},
         {"ref/apps/Tool.app", "ref/apps/Tool 2.app"},
         {}},
        {"a reference bundle inside a normal folder",
         [](TempTree& t) {
             // The role is given to the bundle itself, not to a folder above it. Version 1 stays
             // as the reference, version 2 as the newest outside, and version 0 goes in spite of
             // its later time.
             build(t, "inbox/Tool.app", "1", 1);
             build(t, "inbox/Tool 2.app", "2", 1);
             build(t, "inbox/Tool 3.app", "0", 9);
         },
         {{"inbox", normal}, {"inbox/Tool.app", reference}},
         {},
         {"inbox/Tool.app", "inbox/Tool 2.app"},
         {"inbox/Tool 3.app"}},
        {"excluded bundles are not compared",
         [](TempTree& t) {
             // If the excluded version 9 were compared, it would supersede Tool 2.app as well.
             // Left out, it stays where it is and version 2 wins over version 1.
             build(t, "inbox/Tool.app", "1", 1);
             build(t, "inbox/Tool 2.app", "2", 1);
             build(t, "inbox/Tool Beta.app", "9", 9);
         },
         {{"inbox", normal}},
         {"* Beta.app"},
         {"inbox/Tool 2.app", "inbox/Tool Beta.app"},
         {"inbox/Tool.app"}},
    };
    runTable(cases, [](const OperationRoots& roots, FileSystem& fs) {
        executeMergeComprehensive(roots, 2, fs);
    });
}

TEST(EngineRoles, LatestBills) {
    // The two names differ only by the " (1)" that marks a repeated download. The build functions
    // below hold both strings by reference, so the table must not outlive this test's body.
    const std::string bill = "Electricity Bill March 2024.pdf";
    const std::string copy = "Electricity Bill March 2024 (1).pdf";
    const std::vector<RoleCase> cases = {
        {"the revision in a reference folder is kept, whatever its name and time",
         [&](TempTree& t) {
             // Name and time both speak for the file in inbox: it has no " (1)" and is newer. It
             // goes all the same, because the other revision is in a reference.
             t.file("ref/" + copy, "old", fixtureTime(1));
             t.file("inbox/" + bill, "new", fixtureTime(9));
         },
         {{"inbox", normal}, {"ref", reference}},
         {},
         {"ref/" + copy},
         {"inbox/" + bill}},
        {"revisions all in reference folders stay",
         [&](TempTree& t) {
             t.file("ref/" + bill, "a", fixtureTime(1));
             t.file("old/" + copy, "b", fixtureTime(9));
         },
         {{"ref", reference}, {"old", reference}},
         {},
         {"ref/" + bill, "old/" + copy},
         {}},
        {"one folder chosen normal and reference is a reference",
         [&](TempTree& t) {
             t.file("both/" + bill, "a", fixtureTime(1));
             t.file("both/" + copy, "b", fixtureTime(9));
         },
         {{"both", normal}, {"both", reference}},
         {},
         {"both/" + bill, "both/" + copy},
         {}},
        {"a reference reached through a link",
         [&](TempTree& t) {
             t.file("ref/" + copy, "a", fixtureTime(1));
             t.file("inbox/" + bill, "b", fixtureTime(9));
             t.symlink("to-ref", t.path("ref"));
         },
         {{"to-ref", reference}, {"inbox", normal}},
         {},
         {"ref/" + copy},
         {"inbox/" + bill}},
        {"a normal folder inside a reference is a reference",
         [&](TempTree& t) {
             t.file("ref/sub/" + bill, "a", fixtureTime(1));
             t.file("ref/" + copy, "b", fixtureTime(9));
         },
         {{"ref/sub", normal}, {"ref", reference}},
         {},
         {"ref/sub/" + bill, "ref/" + copy},
         {}},
        {"a reference inside a normal folder",
         [&](TempTree& t) {
             // The reference lies below the folder being walked, so the walk meets both revisions,
             // yet the older one with " (1)" is the one kept.
             t.file("inbox/keep/" + copy, "a", fixtureTime(1));
             t.file("inbox/" + bill, "b", fixtureTime(9));
         },
         {{"inbox", normal}, {"inbox/keep", reference}},
         {},
         {"inbox/keep/" + copy},
         {"inbox/" + bill}},
        {"excluded names and folders are not walked",
         [](TempTree& t) {
             // With the final name and the folder old excluded, two revisions are left. The plain
             // name at time 1 is kept over " (1)" at time 9, so here the name outranks the time.
             t.file("inbox/rent 2023.pdf", "a", fixtureTime(1));
             t.file("inbox/rent 2023 final.pdf", "b", fixtureTime(9));
             t.file("inbox/old/rent 2023.pdf", "c", fixtureTime(9));
             t.file("inbox/rent 2023 (1).pdf", "d", fixtureTime(9));
         },
         {{"inbox", normal}},
         {"* final.pdf", "old"},
         {"inbox/rent 2023.pdf", "inbox/rent 2023 final.pdf", "inbox/old/rent 2023.pdf"},
         {"inbox/rent 2023 (1).pdf"}},
    };
    runTable(cases, [](const OperationRoots& roots, FileSystem& fs) {
        executeLatestBillsEngine(roots, 1, fs);
    });
}

// The organizing engines share one table: "moved" is no longer at its place.
std::vector<RoleCase> organizeCases() {
    return {
        {"a reference folder is not organized",
         [](TempTree& t) {
             // inbox/b.txt leaves its place, which shows that the run did its work, while in ref
             // not even an output folder may be made.
             t.file("ref/a.txt");
             t.file("inbox/b.txt");
         },
         {{"ref", reference}, {"inbox", normal}},
         {},
         {"ref/a.txt"},
         {"inbox/b.txt", "ref/Nuvato Organized"}},
        {"one folder chosen normal and reference is not organized",
         [](TempTree& t) { t.file("both/a.txt"); },
         {{"both", normal}, {"both", reference}},
         {},
         {"both/a.txt"},
         {"both/Nuvato Organized"}},
        {"a reference reached through a link, and a normal link into a reference",
         [](TempTree& t) {
             // The same folder is normal by its own path and a reference through to-ref, and
             // to-sub is a normal link that ends inside it. Once the links are resolved, both
             // normal choices lie in the reference and are left alone.
             t.file("ref/a.txt");
             t.file("ref/sub/b.txt");
             t.symlink("to-ref", t.path("ref"));
             t.symlink("to-sub", t.path("ref/sub"));
         },
         {{"ref", normal}, {"to-ref", reference}, {"to-sub", normal}},
         {},
         {"ref/a.txt", "ref/sub/b.txt"},
         {"ref/Nuvato Organized", "ref/sub/Nuvato Organized"}},
        {"a normal folder inside a reference is not organized",
         [](TempTree& t) {
             t.file("ref/a.txt");
             t.file("ref/sub/b.txt");
         },
         {{"ref", reference}, {"ref/sub", normal}},
         {},
         {"ref/a.txt", "ref/sub/b.txt"},
         {"ref/sub/Nuvato Organized"}},
        {"a reference inside a normal folder stays where it is",
         [](TempTree& t) {
             // A bundle moves as one item, so a reference is at risk in two ways: Keep.app is one
             // itself, and Holder.app would carry its archive along. Tool.app and b.txt have no
             // reference in them and do move.
             t.file("inbox/Keep.app/Contents/tool");
             t.file("inbox/Holder.app/Contents/archive/a.txt");
             t.file("inbox/Tool.app/Contents/tool");
             t.file("inbox/b.txt");
         },
         {{"inbox", normal},
          {"inbox/Keep.app", reference},
          {"inbox/Holder.app/Contents/archive", reference}},
         {},
         {"inbox/Keep.app/Contents/tool", "inbox/Holder.app/Contents/archive/a.txt"},
         {"inbox/b.txt", "inbox/Tool.app"}},
        {"nothing is moved into an output folder that is a reference",
         [](TempTree& t) {
             // The output folder a.txt would go to exists already and is a reference, so the file
             // stays where it was. old.txt needs no entry in present: runTable compares the
             // contents of reference folders anyway.
             t.file("inbox/Nuvato Organized/Documents/old.txt");
             t.file("inbox/a.txt");
         },
         {{"inbox", normal}, {"inbox/Nuvato Organized/Documents", reference}},
         {},
         {"inbox/a.txt"},
         {}},
        {"excluded names are not organized",
         [](TempTree& t) {
             // One item for each form of exclusion: a pattern on a file, a pattern on a bundle and
             // a full path. b.txt matches none of them and is still moved.
             t.file("inbox/movie.part");
             t.file("inbox/Tool Beta.app/Contents/tool");
             t.file("inbox/cache.txt");
             t.file("inbox/b.txt");
         },
         {{"inbox", normal}},
         {"*.part", "* Beta.app", "work:inbox/cache.txt"},
         {"inbox/movie.part", "inbox/Tool Beta.app/Contents/tool", "inbox/cache.txt"},
         {"inbox/b.txt"}},
    };
}

TEST(EngineRoles, ScanAndOrganize) {
    runTable(organizeCases(), [](const OperationRoots& roots, FileSystem& fs) {
        executeLightningScanAndOrganize(roots, 2, idleThreshold, largeThreshold, fs);
    });
}

// Can share the table with Scan & Organize because the rows ask only whether an item left its
// place, not where it was put.
TEST(EngineRoles, Group) {
    runTable(organizeCases(), [](const OperationRoots& roots, FileSystem& fs) {
        executeIntelligentGrouping(roots, 1, fs);
    });
}

TEST(EngineRoles, OrganizingCountsNothingOfAReferenceFolder) {
    TempTree t;
    t.file("ref/a.txt", "aaaa");
    t.file("inbox/b.txt", "bb");
    const OperationRoots roots{{{t.path("ref"), reference}, {t.path("inbox"), normal}}, {}};
    const auto scanned = executeLightningScanAndOrganize(roots, 2, idleThreshold, largeThreshold);
    EXPECT_EQ(scanned.totalFiles, 1);
    EXPECT_EQ(scanned.movedCount, 1);
    EXPECT_EQ(scanned.foldersExamined, 1);
    EXPECT_EQ(scanned.warningCount, 0);
    // The first run has moved b.txt away, so the second engine needs a new file to find. Its total
    // is 1 and not 2: b.txt, already organized, is not counted again, and neither is a.txt in the
    // reference.
    t.file("inbox/c.txt", "c");
    const auto grouped = executeIntelligentGrouping(roots, 1);
    EXPECT_EQ(grouped.totalFiles, 1);
    EXPECT_EQ(grouped.foldersExamined, 1);
    EXPECT_EQ(grouped.warningCount, 0);
}

} // namespace
} // namespace nuvato

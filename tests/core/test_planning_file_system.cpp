// SPDX-License-Identifier: GPL-3.0-or-later
// The planning file system answers as the disk would look after the steps it recorded, and never
// changes the disk.

#include "core/plan/planning_file_system.h"
#include "core/safe_placement.h"
#include "support/random_tree.h"
#include "support/temp_tree.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace nuvato {
namespace {

using test::fixtureTime;
using test::TempTree;

// The order in which a listing comes back is not fixed, so the names are sorted before a test
// compares them with a literal list.
std::vector<std::string> sortedNames(FileSystem& fs, const Path& folder) {
    std::vector<std::string> names;
    // EXPECT rather than ASSERT, because a fatal GoogleTest assertion can't be used in a function
    // that returns a value. A failed listing is reported here, and whatever was read is still
    // returned.
    EXPECT_FALSE(fs.listNames(folder, names)) << folder;
    std::sort(names.begin(), names.end());
    return names;
}

// Runs a walk with default options to its end and gives each entry relative to the root. Expected
// lists can then be written without the temporary folder's path.
std::vector<std::string> walkedPaths(FileSystem& fs, const Path& root) {
    std::vector<std::string> paths;
    std::error_code ec;
    auto walk = fs.walk(root, WalkOptions{}, ec);
    EXPECT_TRUE(walk) << ec.message();
    // If the walk could not start, the loop is skipped and the result is empty, so a caller's
    // comparison fails as well instead of a null walk being used.
    while (walk) {
        auto entry = walk->next();
        if (!entry) {
            break;
        }
        paths.push_back(entry->path.lexically_relative(root).native());
    }
    // Plain byte order: a folder comes before what is inside it, and capitals before small
    // letters, so "Crate/New/x.txt" stands ahead of "Crate/old.txt". Expected lists must follow
    // the same order.
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(PlanningFileSystem, AMovedItemIsGoneFromItsPlaceAndStandsAtItsDestinationWithItsValues) {
    TempTree tree;
    tree.file("a.txt", "hello", fixtureTime(5));
    tree.folder("Docs");
    // Taken before any planning, so that the comparison at the end covers each call made on the
    // plan.
    const test::Inventory before = test::takeInventory(tree.work());
    PlanningFileSystem plan;

    // The calls return an error value that is false on success, hence ASSERT_FALSE. The first
    // field of the note comes back as the step's reason.
    ASSERT_FALSE(plan.moveItem(tree.path("a.txt"), tree.path("Docs/a.txt"), {"Documents", "", {}}));

    EXPECT_FALSE(plan.exists(tree.path("a.txt")));
    ItemStatus gone;
    EXPECT_EQ(plan.status(tree.path("a.txt"), gone), std::errc::no_such_file_or_directory);
    ItemStatus moved;
    ASSERT_FALSE(plan.status(tree.path("Docs/a.txt"), moved));
    ItemStatus original;
    // Asked of the real disk, where the file still stands at its old path. This gives the identity
    // that the planned destination has to report.
    ASSERT_FALSE(localFileSystem().status(tree.path("a.txt"), original));
    EXPECT_EQ(moved.id, original.id);
    EXPECT_EQ(moved.size, 5);
    EXPECT_EQ(moved.modified, fixtureTime(5));
    EXPECT_EQ(sortedNames(plan, tree.work()), std::vector<std::string>{"Docs"});
    EXPECT_EQ(sortedNames(plan, tree.path("Docs")), std::vector<std::string>{"a.txt"});
    std::string contents;
    // The contents must be found through the planned path although the bytes still lie under a.txt
    // on the disk.
    ASSERT_FALSE(plan.readWholeFile(tree.path("Docs/a.txt"), 100, contents));
    EXPECT_EQ(contents, "hello");

    const std::vector<Step> steps = plan.steps();
    // Fatal on purpose: indexing steps[0] in an empty list would be undefined behaviour.
    ASSERT_EQ(steps.size(), 1U);
    EXPECT_EQ(steps[0].number, 1U);
    EXPECT_EQ(steps[0].action, StepAction::move);
    EXPECT_EQ(steps[0].destination, tree.path("Docs/a.txt"));
    EXPECT_EQ(steps[0].note.reason, "Documents");
    EXPECT_EQ(steps[0].size, 5);
    ASSERT_TRUE(steps[0].sourceIdentity);
    EXPECT_EQ(steps[0].sourceIdentity->inode, original.id.inode);
    EXPECT_TRUE(steps[0].checked);

    // The disk did not change at all.
    EXPECT_EQ(test::takeInventory(tree.work()).byPath, before.byPath);
    EXPECT_TRUE(tree.exists("a.txt"));
}

TEST(PlanningFileSystem, CreatedFoldersExistAreWalkedAndEachIsOneStep) {
    TempTree tree;
    tree.file("a.txt", "x");
    PlanningFileSystem plan;
    const Path folder = tree.path("Nuvato Organized/Documents");

    // One call for two missing levels. It records two steps, the parent first, so that steps
    // carried out in order find each parent in place.
    ASSERT_FALSE(plan.createFolder(folder));
    ASSERT_FALSE(plan.createFolder(folder)); // there already: success, no second step
    ASSERT_FALSE(plan.moveItem(tree.path("a.txt"), folder / "a.txt"));

    ItemStatus status;
    ASSERT_FALSE(plan.status(folder, status));
    EXPECT_EQ(status.type, ItemType::directory);
    EXPECT_EQ(walkedPaths(plan, tree.work()),
              (std::vector<std::string>{"Nuvato Organized", "Nuvato Organized/Documents",
                                        "Nuvato Organized/Documents/a.txt"}));
    std::vector<WalkEntry> entries;
    ASSERT_FALSE(plan.listEntries(tree.path("Nuvato Organized"), true, entries));
    ASSERT_EQ(entries.size(), 1U);
    // Both levels may be absent: the entry's values and the flag inside them. value_or(false)
    // makes an unknown type fail the test instead of passing as a folder.
    EXPECT_TRUE(entries[0].values && entries[0].values->isDirectory.value_or(false));

    const std::vector<Step> steps = plan.steps();
    // Two folders and one move make three; the repeated createFolder adds nothing.
    ASSERT_EQ(steps.size(), 3U);
    EXPECT_EQ(steps[0].action, StepAction::createFolder);
    // For a createFolder step, the folder to be made is held in source, not in destination.
    EXPECT_EQ(steps[0].source, tree.path("Nuvato Organized"));
    EXPECT_EQ(steps[1].source, folder);
    EXPECT_EQ(steps[2].action, StepAction::move);
    EXPECT_FALSE(tree.exists("Nuvato Organized"));

    // A file in the way of a folder fails as it would on the disk.
    EXPECT_TRUE(plan.createFolder(folder / "a.txt" / "sub"));
}

// Numbering has to count names from the disk and from the plan together. The first file gets
// "a.txt"; the second finds that planned and gets "a (2).txt"; the third finds both planned and "a
// (3).txt" on the disk, so it gets "a (4).txt".
TEST(PlanningFileSystem, NumberedNamesTakeThePlannedDestinationsAndFillGaps) {
    TempTree tree;
    tree.file("in/a.txt", "1");
    tree.file("in/b/a.txt", "2");
    tree.file("in/c/a.txt", "3");
    tree.file("out/a (3).txt", "old");
    PlanningFileSystem plan;
    const Path out = tree.path("out");

    std::vector<Path> destinations;
    for (const char* source : {"in/a.txt", "in/b/a.txt", "in/c/a.txt"}) {
        // The lookup reserves nothing. Each move must be recorded before the next lookup, or the
        // next file would be offered the same name.
        const Path destination = lightningUniqueDestination("a.txt", out, plan);
        ASSERT_FALSE(plan.moveItem(tree.path(source), destination));
        destinations.push_back(destination.filename());
    }
    EXPECT_EQ(destinations, (std::vector<Path>{"a.txt", "a (2).txt", "a (4).txt"}));
    // Taken in the plan: a second move to the same name fails as it would on the disk.
    EXPECT_EQ(plan.moveItem(tree.path("out/a (3).txt"), out / "a.txt"), std::errc::file_exists);
}

TEST(PlanningFileSystem, ATrashedFolderTakesEverythingBelowAlongAndItsStepKnowsWhatWasKept) {
    TempTree tree;
    tree.sizedFile("Photos/a.jpg", 400, 1);
    tree.sizedFile("Photos/trip/b.jpg", 300, 2);
    tree.sizedFile("Photos copy/a.jpg", 400, 1);
    tree.sizedFile("Photos copy/trip/b.jpg", 300, 2);
    PlanningFileSystem plan;

    // Keeping an item changes nothing in the plan's view but records an unticked step. It is
    // called first here, so it becomes steps[0] and the trashing steps[1].
    plan.keepItem(tree.path("Photos"), {"kept", "photos", {}});
    // The last field of the note names the kept copy; the step's kept fingerprint and kept
    // identity are those of that path.
    ASSERT_FALSE(plan.trashItem(tree.path("Photos copy"),
                                {"duplicate of Photos", "photos", tree.path("Photos")}));

    EXPECT_EQ(
        walkedPaths(plan, tree.work()),
        (std::vector<std::string>{"Photos", "Photos/a.jpg", "Photos/trip", "Photos/trip/b.jpg"}));
    // No step names this file. It is gone because a folder above it was trashed, so a lookup has
    // to consider the ancestors too.
    EXPECT_FALSE(plan.exists(tree.path("Photos copy/trip/b.jpg")));
    std::error_code ec;
    EXPECT_FALSE(plan.openForReading(tree.path("Photos copy/a.jpg"), ec));
    EXPECT_TRUE(tree.exists("Photos copy/trip/b.jpg"));

    const std::vector<Step> steps = plan.steps();
    ASSERT_EQ(steps.size(), 2U);
    EXPECT_FALSE(steps[0].checked); // the kept member, shown unticked
    EXPECT_EQ(steps[0].action, StepAction::moveToTrash);
    // A folder's size is the sum of the files at any depth: 400 + 300 = 700.
    EXPECT_EQ(steps[1].size, 700);
    EXPECT_TRUE(steps[1].checked);
    ASSERT_TRUE(steps[1].sourceFingerprint && steps[1].keptFingerprint);
    // The two folders have different paths and inodes but the same names and contents below them,
    // and that must give equal fingerprints.
    EXPECT_EQ(*steps[1].sourceFingerprint, *steps[1].keptFingerprint);
    // Both sides are optionals. The right one was just shown to hold a value, so equality also
    // proves that the kept step has a fingerprint.
    EXPECT_EQ(steps[0].sourceFingerprint, steps[1].keptFingerprint);
    ASSERT_TRUE(steps[1].keptIdentity);
    EXPECT_EQ(steps[1].keptIdentity, steps[0].sourceIdentity);
}

// Moves must add up. x.txt goes to New/x.txt, then Box/New/x.txt, then Crate/New/x.txt, although
// it is named in the first move alone; old.txt, which no step names, follows Box to Crate.
TEST(PlanningFileSystem, AMovedFolderCarriesWhatThePlanPutInsideIt) {
    TempTree tree;
    tree.file("x.txt", "x");
    tree.file("Box/old.txt", "o");
    PlanningFileSystem plan;
    ASSERT_FALSE(plan.createFolder(tree.path("New")));
    ASSERT_FALSE(plan.moveItem(tree.path("x.txt"), tree.path("New/x.txt")));
    ASSERT_FALSE(plan.moveItem(tree.path("New"), tree.path("Box/New")));
    ASSERT_FALSE(plan.moveItem(tree.path("Box"), tree.path("Crate")));

    EXPECT_EQ(walkedPaths(plan, tree.work()),
              (std::vector<std::string>{"Crate", "Crate/New", "Crate/New/x.txt", "Crate/old.txt"}));
    // A folder can't be moved to a place inside itself. The error is the one a POSIX rename gives
    // for this.
    EXPECT_EQ(plan.moveItem(tree.path("Crate"), tree.path("Crate/New/in")),
              std::errc::invalid_argument);
}

// The plan must recognise a place, not a spelling: what is trashed through the link is also gone
// under the real path, and under a path containing ".." and ".".
TEST(PlanningFileSystem, ARootReachedThroughALinkSharesThePlan) {
    TempTree tree;
    tree.file("real/a.txt", "a");
    tree.symlink("link", tree.path("real"));
    PlanningFileSystem plan;
    ASSERT_FALSE(plan.trashItem(tree.path("link/a.txt")));
    EXPECT_FALSE(plan.exists(tree.path("real/a.txt")));
    EXPECT_TRUE(sortedNames(plan, tree.path("real")).empty());
    EXPECT_FALSE(plan.exists(tree.path("real/../real/./a.txt")));
}

TEST(PlanningFileSystem, WorkersRacingForOneNameGetDistinctNames) {
    TempTree tree;
    constexpr int files = 64;
    for (int i = 0; i < files; ++i) {
        tree.file("in/" + std::to_string(i) + "/same.txt", "x");
    }
    tree.folder("out");
    PlanningFileSystem plan;
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w) {
        // w is captured by value because the loop goes on changing it while the thread runs.
        // Worker w takes files w, w + 8, w + 16 and so on, so no source is shared and the one
        // thing contended for is the destination name.
        workers.emplace_back([&, w] {
            for (int i = w; i < files; i += 8) {
                const Path source = tree.path("in/" + std::to_string(i) + "/same.txt");
                // As Scan & Organize does: look, move, and on a lost race look again.
                while (plan.moveItem(source, lightningUniqueDestination("same.txt",
                                                                        tree.path("out"), plan)) ==
                       std::errc::file_exists) {
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    const std::vector<Step> steps = plan.steps();
    // A lost race must leave no step behind, so there are 64 steps however many attempts failed.
    // An error other than file_exists ends a worker's retry loop, and the missing step shows up
    // here.
    ASSERT_EQ(steps.size(), static_cast<std::size_t>(files));
    std::set<Path> destinations;
    for (const Step& step : steps) {
        destinations.insert(step.destination);
    }
    // The set drops equal paths, so a size of 64 means that no two files were given the same name.
    EXPECT_EQ(destinations.size(), static_cast<std::size_t>(files));
    EXPECT_EQ(sortedNames(plan, tree.path("out")).size(), static_cast<std::size_t>(files));
}

// Each read asks the way the engines ask; below an item that was no folder the answer must be
// the disk's after the steps: gone (trashed, moved away) or no folder (a file moved there).
TEST(PlanningFileSystem, BelowAFileThePlanTrashedOrMovedEveryReadAnswersAsTheDiskWouldAfter) {
    TempTree tree;
    tree.file("trashed.txt", "t");
    tree.file("moved.txt", "m");
    tree.file("kept.txt", "k");
    PlanningFileSystem plan;
    ASSERT_FALSE(plan.trashItem(tree.path("trashed.txt")));
    ASSERT_FALSE(plan.moveItem(tree.path("moved.txt"), tree.path("there.txt")));

    using Read = std::function<std::error_code(const Path&)>;
    // Each way of reading is reduced to a function from path to error code, so that one table of
    // cases can be run against them all.
    const std::vector<std::pair<std::string, Read>> reads = {
        {"status",
         [&](const Path& p) {
             ItemStatus s;
             return plan.status(p, s);
         }},
        {"identity",
         [&](const Path& p) {
             ItemIdentity i;
             return plan.identity(p, i);
         }},
        {"status and identity",
         [&](const Path& p) {
             ItemStatus s;
             ItemIdentity i;
             return plan.statusAndIdentity(p, s, i);
         }},
        {"resource values",
         [&](const Path& p) {
             ResourceValues v;
             return plan.resourceValues(p, v);
         }},
        {"open",
         [&](const Path& p) {
             std::error_code ec;
             // Opening reports failure through a null result plus ec, so success is turned into an
             // empty code here to match the other reads.
             return plan.openForReading(p, ec) ? std::error_code{} : ec;
         }},
        {"read whole",
         [&](const Path& p) {
             std::string c;
             return plan.readWholeFile(p, 10, c);
         }},
    };
    // The error depends on the plan, not just on the disk. moved.txt is still a file on the disk,
    // yet its old name counts as vacant; there.txt isn't on the disk at all, yet it counts as a
    // file that nothing can lie below.
    const std::vector<std::pair<std::string, std::errc>> cases = {
        {"trashed.txt/inside", std::errc::no_such_file_or_directory},
        {"moved.txt/inside", std::errc::no_such_file_or_directory},
        {"there.txt/inside", std::errc::not_a_directory},
        {"there.txt/a/b", std::errc::not_a_directory},
        {"kept.txt/inside", std::errc::not_a_directory},
        {"nothing/inside", std::errc::no_such_file_or_directory},
    };
    for (const auto& [name, read] : reads) {
        for (const auto& [relative, expected] : cases) {
            EXPECT_EQ(read(tree.path(relative)), expected) << name << " of " << relative;
        }
        // The items themselves are checked too: the trashed one is missing, while the moved and
        // the untouched one can be read without error.
        EXPECT_EQ(read(tree.path("trashed.txt")), std::errc::no_such_file_or_directory) << name;
        EXPECT_FALSE(read(tree.path("there.txt"))) << name;
        EXPECT_FALSE(read(tree.path("kept.txt"))) << name;
    }
    EXPECT_FALSE(plan.exists(tree.path("there.txt/inside")));
    EXPECT_TRUE(tree.exists("trashed.txt"));
}

// Many workers trash and read at once, as Delete Duplicates does: every worker sees its own
// trashings at once and the others' files until they go, and the steps are numbered 1..N.
TEST(PlanningFileSystem, WorkersTrashingAndReadingAtOnceSeeAConsistentPlan) {
    TempTree tree;
    constexpr int workerCount = 8;
    constexpr int filesEach = 200;
    for (int w = 0; w < workerCount; ++w) {
        for (int i = 0; i < filesEach; ++i) {
            // Taking i modulo 7 spreads each worker's files over the same seven folders, so the
            // workers change and read shared folders at the same time.
            tree.file("d" + std::to_string(i % 7) + "/w" + std::to_string(w) + "-" +
                          std::to_string(i) + ".txt",
                      "x");
        }
    }
    tree.file("always.txt", "stays");
    // Must build exactly the names used in the setup above, or the workers would ask for files
    // that don't exist.
    const auto pathOf = [&](int w, int i) {
        return tree.path("d" + std::to_string(i % 7) + "/w" + std::to_string(w) + "-" +
                         std::to_string(i) + ".txt");
    };
    PlanningFileSystem plan;
    // Workers count their failures here, and the total is checked once after they have all been
    // joined.
    std::atomic<int> wrong = 0;
    std::vector<std::thread> workers;
    for (int w = 0; w < workerCount; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < filesEach; ++i) {
                const Path mine = pathOf(w, i);
                ItemStatus status;
                ItemIdentity identity;
                // A worker looks at its file before it keeps or trashes it, and no other worker
                // trashes it, so the read must succeed and give the one byte written.
                if (plan.statusAndIdentity(mine, status, identity) || status.size != 1) {
                    ++wrong;
                }
                // Even files are kept and odd ones trashed as copies of the file before. Worker 3
                // keeps w3-4 in d4, then trashes w3-5 in d5 with w3-4 as its kept copy.
                if (i % 2 == 0) {
                    plan.keepItem(mine, {"kept", mine.native(), {}});
                } else if (plan.trashItem(mine,
                                          {"copy", pathOf(w, i - 1).native(), pathOf(w, i - 1)}) ||
                           plan.exists(mine)) {
                    ++wrong;
                }
                // Neither file is ever trashed: always.txt belongs to no worker, and number 0 of
                // the next worker is even. They must stay visible while other threads change the
                // plan; the modulo makes worker 7 look at worker 0.
                if (!plan.exists(tree.path("always.txt")) ||
                    !plan.exists(pathOf((w + 1) % workerCount, 0))) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    const std::vector<Step> steps = plan.steps();
    // Kept files have steps too, so there is one for each file: 8 * 200 = 1600. Half of them, 800,
    // are ticked trashings.
    ASSERT_EQ(steps.size(), static_cast<std::size_t>(workerCount * filesEach));
    std::set<Path> trashed;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].number, i + 1);
        if (steps[i].checked) {
            trashed.insert(steps[i].source);
            ASSERT_TRUE(steps[i].keptIdentity) << steps[i].source;
        }
    }
    EXPECT_EQ(trashed.size(), static_cast<std::size_t>(workerCount * filesEach / 2));
    for (const Step& step : steps) {
        // Checks both directions: a ticked source is gone from the plan's view, and an unticked
        // one is still there.
        EXPECT_EQ(plan.exists(step.source), !step.checked) << step.source;
    }
}

TEST(PlanningFileSystem, StepsHandedOnAsTheyAreMadeAreNumberedInOrderAndNotKept) {
    TempTree tree;
    tree.file("a.txt", "a");
    tree.file("b.txt", "b");
    tree.folder("Docs");
    PlanningFileSystem plan;
    std::vector<Step> handed;
    // Set before the first change, so the receiver gets the steps from number 1 on.
    plan.handStepsTo([&handed](Step&& step) { handed.push_back(std::move(step)); });
    // Docs is on the disk already, so this makes a single step, unlike a path with two missing
    // levels.
    ASSERT_FALSE(plan.createFolder(tree.path("Docs/New")));
    ASSERT_FALSE(plan.moveItem(tree.path("a.txt"), tree.path("Docs/New/a.txt")));
    ASSERT_FALSE(plan.trashItem(tree.path("b.txt")));

    // The steps have arrived during the calls themselves; nothing was asked of plan.steps() to get
    // them.
    ASSERT_EQ(handed.size(), 3U);
    EXPECT_EQ(handed[0].action, StepAction::createFolder);
    EXPECT_EQ(handed[1].destination, tree.path("Docs/New/a.txt"));
    EXPECT_EQ(handed[2].action, StepAction::moveToTrash);
    for (std::size_t i = 0; i < handed.size(); ++i) {
        EXPECT_EQ(handed[i].number, i + 1);
    }
    EXPECT_TRUE(plan.steps().empty());
    // The plan's view is the same whether its steps are kept or handed on.
    EXPECT_TRUE(plan.exists(tree.path("Docs/New/a.txt")));
    EXPECT_FALSE(plan.exists(tree.path("b.txt")));
}

TEST(PlanningFileSystem, UndoIsNeverPlanned) {
    TempTree tree;
    tree.folder("empty");
    PlanningFileSystem plan;
    // The folder exists and is empty, so the refusal comes from the kind of operation and not from
    // the state of the folder.
    EXPECT_EQ(plan.removeEmptyFolder(tree.path("empty")), std::errc::operation_not_supported);
    EXPECT_EQ(plan.restoreFromTrash({}, tree.path("x")), std::errc::operation_not_supported);
    EXPECT_TRUE(tree.exists("empty"));
}

} // namespace
} // namespace nuvato

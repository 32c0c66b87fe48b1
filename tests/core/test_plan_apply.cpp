// SPDX-License-Identifier: GPL-3.0-or-later
// Apply checks every step just before it acts and skips, with the reason, what no longer holds.

#include "core/plan/plan.h"
#include "core/plan/plan_apply.h"
#include "core/plan/planning_file_system.h"
#include "core/safe_placement.h"
#include "support/temp_tree.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <utility>

namespace nuvato {
namespace {

namespace fs = std::filesystem;
using test::fixtureTime;
using test::TempTree;

// A duplicate group as Delete Duplicates plans it: the newest copy kept, unticked, the other
// going to the Trash.
Plan duplicatePlan(TempTree& tree) {
    // Equal size and seed give equal contents; the times, 20 against 10, make this the newer copy.
    tree.sizedFile("Pictures/IMG_0001.jpg", 300, 1, fixtureTime(20));
    tree.sizedFile("Old/IMG_0001.jpg", 300, 1, fixtureTime(10));
    PlanningFileSystem planning;
    const Path kept = tree.path("Pictures/IMG_0001.jpg");
    // Recorded as a step too, ahead of the trashing, so it is steps[0] of the plan. Its own note
    // names no kept item.
    planning.keepItem(kept, {"kept", "IMG_0001.jpg", {}});
    // A false result means no error. The call records a step and leaves the file in place; the
    // last field of the note ties it to the copy that must survive.
    EXPECT_FALSE(planning.trashItem(tree.path("Old/IMG_0001.jpg"),
                                    {"duplicate of Pictures/IMG_0001.jpg", "IMG_0001.jpg", kept}));
    return makePlan("delete-duplicates", {tree.work()}, planning.steps());
}

// One loose file going into a category folder that exists already.
Plan movePlan(TempTree& tree) {
    tree.file("a.txt", "loose", fixtureTime(5));
    tree.folder("Documents");
    PlanningFileSystem planning;
    // The free name is sought through the planning file system, the same one that records the
    // move.
    const Path destination = lightningUniqueDestination("a.txt", tree.path("Documents"), planning);
    EXPECT_FALSE(
        planning.moveItem(tree.path("a.txt"), destination, {"Documents", "Documents", {}}));
    return makePlan("scan-organize", {tree.work()}, planning.steps());
}

// Writes other bytes of the same length and puts the old time back, as `cp -p` over it does.
void replaceKeepingSizeAndTime(TempTree& tree, const Path& rel) {
    // Read before the write, which would replace it with the current time.
    const auto time = fs::last_write_time(tree.path(rel));
    const std::string old = tree.read(rel);
    // The length is kept, so with the time restored neither the size nor the modification time
    // betrays the change. The contents differ as long as the old file was not made of z alone.
    tree.file(rel, std::string(old.size(), 'z'));
    fs::last_write_time(tree.path(rel), time);
}

// plan builds the tree and plans on it; change then alters the tree before the plan is applied,
// standing for whatever happened in between.
struct CheckCase {
    const char* name;
    std::function<Plan(TempTree&)> plan;
    std::function<void(TempTree&)> change;
    // The text the skipped step's reason contains.
    const char* reason;
};

TEST(PlanApply, EachCheckSkipsTheStepAndSaysWhy) {
    const std::vector<CheckCase> cases = {
        {"source modified", duplicatePlan,
         [](TempTree& t) { t.sizedFile("Old/IMG_0001.jpg", 301, 1, fixtureTime(10)); },
         "changed since the plan"},
        {"source replaced by a file of the same size and time", duplicatePlan,
         [](TempTree& t) { replaceKeepingSizeAndTime(t, "Old/IMG_0001.jpg"); },
         "changed since the plan"},
        {"source removed", duplicatePlan,
         [](TempTree& t) { fs::remove(t.path("Old/IMG_0001.jpg")); }, "no longer there"},
        {"source moved away and another put in its place", duplicatePlan,
         [](TempTree& t) {
             // The original is moved and not deleted, so it still exists and the new file must be
             // a different one on disk. Path, size, contents and time all agree; its identity
             // alone gives it away.
             fs::rename(t.path("Old/IMG_0001.jpg"), t.path("Old/moved.jpg"));
             t.sizedFile("Old/IMG_0001.jpg", 300, 1, fixtureTime(10));
         },
         "another item is there"},
        {"kept copy modified", duplicatePlan,
         [](TempTree& t) { replaceKeepingSizeAndTime(t, "Pictures/IMG_0001.jpg"); },
         "the kept item"},
        {"kept copy removed", duplicatePlan,
         [](TempTree& t) { fs::remove(t.path("Pictures/IMG_0001.jpg")); }, "the kept item"},
        {"kept copy replaced by a link to the copy that would go", duplicatePlan,
         [](TempTree& t) {
             // Read through the link, the kept path would show the right contents, yet they belong
             // to the file about to go. Trashing it would leave a link to nothing.
             fs::remove(t.path("Pictures/IMG_0001.jpg"));
             fs::create_symlink(t.path("Old/IMG_0001.jpg"), t.path("Pictures/IMG_0001.jpg"));
         },
         "the kept item"},
        {"move source modified", movePlan, [](TempTree& t) { t.file("a.txt", "changed"); },
         "changed since the plan"},
        {"destination folder replaced by a link out of the root", movePlan,
         [](TempTree& t) {
             fs::remove(t.path("Documents"));
             // Created under root() and not under work(), the folder the plan was made for.
             // Following the link would carry the file out of that folder.
             fs::create_directories(t.root() / "elsewhere");
             fs::create_directory_symlink(t.root() / "elsewhere", t.path("Documents"));
         },
         "no longer a folder"},
        {"destination folder gone", movePlan, [](TempTree& t) { fs::remove(t.path("Documents")); },
         "is gone"},
    };
    for (const CheckCase& check : cases) {
        SCOPED_TRACE(check.name);
        TempTree tree;
        const Plan plan = check.plan(tree);
        check.change(tree);
        // Counts the entries at the top and in Old after the change and before the apply. The same
        // sum afterwards shows that a skipped step neither removed nor added an item there.
        const auto before = tree.names("Old").size() + tree.names().size();
        const PlanApplyResult result = applyPlan(plan, localFileSystem());
        // The unticked kept step is not counted as chosen. The next line must hold before
        // outcomes[0] is read, so both are ASSERT.
        ASSERT_EQ(result.stepsChosen, 1);
        ASSERT_EQ(result.outcomes.size(), 1U);
        EXPECT_EQ(result.outcomes[0].kind, StepOutcome::Kind::skipped);
        EXPECT_NE(result.outcomes[0].reason.find(check.reason), std::string::npos)
            << result.outcomes[0].reason;
        EXPECT_EQ(result.stepsSkipped, 1);
        // A skip is also a warning, so a caller who looks at warnings alone still learns that
        // something was left undone.
        EXPECT_EQ(result.warningCount, 1);
        EXPECT_TRUE(tree.trashedNames().empty());
        EXPECT_EQ(tree.names("Old").size() + tree.names().size(), before);
    }
}

TEST(PlanApply, ADestinationTakenSinceGetsTheNextFreeNumberedName) {
    TempTree tree;
    const Plan plan = movePlan(tree);
    // The name was free when the plan was made, so the plan holds Documents/a.txt as the
    // destination and the clash first appears during the apply.
    tree.file("Documents/a.txt", "someone else's");
    const PlanApplyResult result = applyPlan(plan, localFileSystem());
    ASSERT_EQ(result.outcomes.size(), 1U);
    EXPECT_EQ(result.outcomes[0].kind, StepOutcome::Kind::done);
    EXPECT_TRUE(result.outcomes[0].renamed);
    // Numbering starts at 2 and goes before the extension. The outcome reports the name in use,
    // not the planned one.
    EXPECT_EQ(result.outcomes[0].destination, tree.path("Documents/a (2).txt"));
    EXPECT_EQ(result.renamedDestinations, 1);
    // A step that found another name is done and not skipped, so it counts as a rename and not as
    // a warning.
    EXPECT_EQ(result.warningCount, 0);
    EXPECT_EQ(tree.read("Documents/a.txt"), "someone else's");
    EXPECT_EQ(tree.read("Documents/a (2).txt"), "loose");
}

TEST(PlanApply, ChoosingAnotherCopyToKeepIsOnlyAChangeOfTicks) {
    TempTree tree;
    Plan plan = duplicatePlan(tree);
    ASSERT_EQ(plan.steps.size(), 2U);
    // Ticking a kept step turns it into a trashing. The group is still protected, because its
    // other member is now the one left unticked.
    plan.steps[0].checked = true;  // the newest copy goes after all
    plan.steps[1].checked = false; // and the old one stays
    const PlanApplyResult result = applyPlan(plan, localFileSystem());
    EXPECT_EQ(result.itemsTrashed, 1);
    EXPECT_EQ(result.warningCount, 0);
    EXPECT_FALSE(tree.exists("Pictures/IMG_0001.jpg"));
    EXPECT_TRUE(tree.exists("Old/IMG_0001.jpg"));
}

TEST(PlanApply, WithEveryMemberOfAGroupTickedTheLastOneStays) {
    TempTree tree;
    tree.sizedFile("a/x.bin", 200, 3, fixtureTime(30));
    tree.sizedFile("b/x.bin", 200, 3, fixtureTime(20));
    tree.sizedFile("c/x.bin", 200, 3, fixtureTime(10));
    PlanningFileSystem planning;
    const Path kept = tree.path("a/x.bin");
    planning.keepItem(kept, {"kept", "x", {}});
    ASSERT_FALSE(planning.trashItem(tree.path("b/x.bin"), {"duplicate of a/x.bin", "x", kept}));
    ASSERT_FALSE(planning.trashItem(tree.path("c/x.bin"), {"duplicate of a/x.bin", "x", kept}));
    Plan plan = makePlan("delete-duplicates", {tree.work()}, planning.steps());
    // This ticks the kept copy as well, so nothing in the plan itself spares a member and the
    // apply has to.
    for (Step& step : plan.steps) {
        step.checked = true;
    }
    const PlanApplyResult result = applyPlan(plan, localFileSystem());
    EXPECT_EQ(result.itemsTrashed, 2);
    EXPECT_EQ(result.stepsSkipped, 1);
    ASSERT_EQ(result.outcomes.size(), 3U);
    // Outcomes follow the plan's order, so the last one is c. With a and b gone it is the only
    // copy left, and it stays although it is the oldest.
    EXPECT_NE(result.outcomes.back().reason.find("last remaining"), std::string::npos);
    EXPECT_TRUE(tree.exists("c/x.bin"));
    EXPECT_EQ(tree.trashedNames().size(), 2U);
}

TEST(PlanApply, AFolderToRemoveIsComparedByWhatItHolds) {
    TempTree tree;
    tree.sizedFile("Photos/a.jpg", 400, 1);
    tree.sizedFile("Photos/trip/b.jpg", 300, 2);
    tree.sizedFile("Photos copy/a.jpg", 400, 1);
    tree.sizedFile("Photos copy/trip/b.jpg", 300, 2);
    // Called three times, with a new PlanningFileSystem each time, so each plan records the
    // folders as they are at that moment.
    const auto plan = [&] {
        PlanningFileSystem planning;
        const Path kept = tree.path("Photos");
        planning.keepItem(kept, {"kept", "photos", {}});
        EXPECT_FALSE(
            planning.trashItem(tree.path("Photos copy"), {"duplicate of Photos", "photos", kept}));
        return makePlan("merge", {tree.work()}, planning.steps());
    };

    // A file deep inside changed: the folder's own identity does not show it, its contents do.
    const Plan changedCopy = plan();
    // The size stays at 300 and the seed goes from 2 to 9, so the change is in the bytes of a file
    // one level down.
    tree.sizedFile("Photos copy/trip/b.jpg", 300, 9);
    PlanApplyResult result = applyPlan(changedCopy, localFileSystem());
    ASSERT_EQ(result.outcomes.size(), 1U);
    EXPECT_NE(result.outcomes[0].reason.find("contents changed"), std::string::npos);

    // The two folders already differ here, since b.jpg in the copy has just been rewritten. The
    // apply holds each folder to its state when planned and does not compare one with the other.
    const Plan changedKept = plan();
    // This time the kept side changes. The copy is as planned, but it must stay, because what was
    // to replace it is no longer what the plan saw.
    tree.sizedFile("Photos/trip/new.jpg", 10, 4);
    result = applyPlan(changedKept, localFileSystem());
    ASSERT_EQ(result.outcomes.size(), 1U);
    EXPECT_NE(result.outcomes[0].reason.find("the kept item"), std::string::npos);
    EXPECT_TRUE(tree.exists("Photos copy/a.jpg"));

    // Taking an item out of a folder (as an earlier step of the same plan may) changes its times,
    // not what the plan compared.
    fs::remove(tree.path("Photos/trip/new.jpg"));
    // Planned before the hidden file comes and goes. Afterwards the folder holds what it held,
    // with a newer modification time, and the step must still run.
    const Plan unchanged = plan();
    tree.file("Photos copy/.hidden", "x");
    fs::remove(tree.path("Photos copy/.hidden"));
    result = applyPlan(unchanged, localFileSystem());
    EXPECT_EQ(result.itemsTrashed, 1);
    EXPECT_FALSE(tree.exists("Photos copy"));
}

TEST(PlanApply, UntickedStepsAndFoldersAboveAGoneFolderAreLeftAlone) {
    TempTree tree;
    tree.file("a.txt", "a");
    tree.file("b.txt", "b");
    PlanningFileSystem planning;
    // Neither Out nor Docs exists, so this one call records two steps, the parent first. With the
    // two moves that makes the four steps asserted below.
    ASSERT_FALSE(planning.createFolder(tree.path("Out/Docs")));
    ASSERT_FALSE(planning.moveItem(tree.path("a.txt"), tree.path("Out/Docs/a.txt")));
    ASSERT_FALSE(planning.moveItem(tree.path("b.txt"), tree.path("Out/Docs/b.txt")));
    Plan plan = makePlan("scan-organize", {tree.work()}, planning.steps());
    ASSERT_EQ(plan.steps.size(), 4U);
    // The last step is the move of b.txt. Three remain chosen: two folders and one move.
    plan.steps[3].checked = false;

    const PlanApplyResult result = applyPlan(plan, localFileSystem());
    EXPECT_EQ(result.stepsChosen, 3);
    EXPECT_EQ(result.foldersCreated, 2);
    EXPECT_EQ(result.itemsMoved, 1);
    EXPECT_TRUE(tree.exists("Out/Docs/a.txt"));
    EXPECT_TRUE(tree.exists("b.txt"));

    // The folder a plan would make inside has gone: nothing is made in its place.
    TempTree other;
    other.file("a.txt", "a");
    PlanningFileSystem second;
    ASSERT_FALSE(second.createFolder(other.path("Out/Docs")));
    Plan gone = makePlan("scan-organize", {other.work()}, second.steps());
    // Unticks Out and leaves Out/Docs ticked. Making the inner folder would mean making Out as
    // well, against the user's choice, so the step is skipped.
    gone.steps[0].checked = false;
    const PlanApplyResult skipped = applyPlan(gone, localFileSystem());
    // The unticked step leaves no outcome, so the single entry belongs to Out/Docs.
    ASSERT_EQ(skipped.outcomes.size(), 1U);
    EXPECT_EQ(skipped.outcomes[0].kind, StepOutcome::Kind::skipped);
    EXPECT_FALSE(other.exists("Out"));
}

// What an apply did, step by step, for comparing two applies of one plan.
std::vector<std::pair<std::uint64_t, StepOutcome::Kind>> kindsOf(const PlanApplyResult& result) {
    std::vector<std::pair<std::uint64_t, StepOutcome::Kind>> kinds;
    for (const StepOutcome& outcome : result.outcomes) {
        // Destinations are left out: the two applies run in different temporary trees, so full
        // paths would differ even when the results agree.
        kinds.emplace_back(outcome.number, outcome.kind);
    }
    return kinds;
}

// Many groups of a kept copy and two that go; since planning, one copy changed and one kept copy
// went.
Plan manyGroupsPlan(TempTree& tree, int groups) {
    PlanningFileSystem planning;
    for (int g = 0; g < groups; ++g) {
        const std::string name = "g" + std::to_string(g) + ".bin";
        // Size and seed both depend on g, so files of different groups are not duplicates of each
        // other.
        const auto size = 100 + static_cast<std::size_t>(g);
        const auto seed = static_cast<unsigned>(g);
        const Path kept = tree.sizedFile("Kept/" + name, size, seed, fixtureTime(30));
        tree.sizedFile("A/" + name, size, seed, fixtureTime(20));
        tree.sizedFile("B/" + name, size, seed, fixtureTime(10));
        const StepNote note{"duplicate of Kept/" + name, name, kept};
        // The kept step and both trashings share one note, and with it the group name and the kept
        // path.
        planning.keepItem(kept, note);
        EXPECT_FALSE(planning.trashItem(tree.path("A/" + name), note));
        EXPECT_FALSE(planning.trashItem(tree.path("B/" + name), note));
    }
    Plan plan = makePlan("delete-duplicates", {tree.work()}, planning.steps());
    // From here on the tree departs from the finished plan. A/g3.bin was 103 bytes and is now 50,
    // so its step is skipped, while B/g3.bin can still go.
    tree.sizedFile("A/g3.bin", 50, 3, fixtureTime(20));
    // Without its kept copy, group 5 loses both trashings. With the one above that makes three
    // skips, so 40 groups give 80 - 3 = 77 trashed items.
    fs::remove(tree.path("Kept/g5.bin"));
    return plan;
}

// Groups that reach each other's items: each keeps the other's copy, and a folder goes in one
// once a file in it has gone in another (planned as it will then be: empty). Out of order, the
// kept items could both go, or the folder be found still holding its file.
Plan crossedGroupsPlan(TempTree& tree) {
    const Path first = tree.sizedFile("X/a.bin", 300, 1, fixtureTime(20));
    const Path second = tree.sizedFile("Y/a.bin", 300, 1, fixtureTime(10));
    tree.sizedFile("D/b.bin", 200, 2, fixtureTime(10));
    // sizedFile returns the path of the file; its parent is the folder E/D, which is what this
    // group keeps.
    const Path keptFolder = tree.sizedFile("E/D/b.bin", 200, 2, fixtureTime(10)).parent_path();
    const Path keptFile = tree.sizedFile("F/b.bin", 200, 2, fixtureTime(10));
    PlanningFileSystem planning;
    const StepNote one{"duplicate of X/a.bin", "one", first};
    const StepNote other{"duplicate of Y/a.bin", "other", second};
    planning.keepItem(first, one);
    EXPECT_FALSE(planning.trashItem(second, one));
    planning.keepItem(second, other);
    // By the time this step is reached, the first group has trashed second, the copy it relies on.
    // It must be skipped, and it is the one skip expected of this plan.
    EXPECT_FALSE(planning.trashItem(first, other));
    const StepNote file{"duplicate of F/b.bin", "file", keptFile};
    const StepNote folder{"duplicate of E/D", "folder", keptFolder};
    planning.keepItem(keptFile, file);
    // Has to run before D is trashed below: the plan expects D to be empty by then. With Y/a.bin
    // these two make the three trashed items.
    EXPECT_FALSE(planning.trashItem(tree.path("D/b.bin"), file));
    planning.keepItem(keptFolder, folder);
    EXPECT_FALSE(planning.trashItem(tree.path("D"), folder));
    return makePlan("delete-duplicates", {tree.work()}, planning.steps());
}

// Trashings of different groups run side by side, and give step by step what one thread gives;
// groups that reach each other's items keep the plan's order.
TEST(PlanApply, GroupsSideBySideGiveWhatOneThreadGives) {
    struct Case {
        const char* name;
        std::function<Plan(TempTree&)> plan;
        std::int64_t trashed;
        std::int64_t skipped;
    };
    const std::vector<Case> cases = {
        {"separate groups", [](TempTree& t) { return manyGroupsPlan(t, 40); }, 77, 3},
        {"crossed groups", crossedGroupsPlan, 3, 1},
    };
    // What must agree between the two runs: the kind of outcome for each step number, then the
    // names in the Trash followed by those in each listed folder.
    struct Applied {
        std::vector<std::pair<std::uint64_t, StepOutcome::Kind>> kinds;
        std::vector<std::vector<std::string>> names;

        bool operator==(const Applied&) const = default;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto applyWith = [&c](std::int64_t workers) {
            // An apply changes the tree, so each number of workers gets a new one with its own
            // plan.
            TempTree tree;
            const PlanApplyResult result =
                applyPlan(c.plan(tree), localFileSystem(), nullptr, workers);
            EXPECT_EQ(result.itemsTrashed, c.trashed) << workers;
            EXPECT_EQ(result.stepsSkipped, c.skipped) << workers;
            EXPECT_EQ(result.stepsFailed, 0) << workers;
            Applied applied{kindsOf(result), {tree.trashedNames()}};
            // The list covers the folders of both plans, so each case also asks about folders that
            // it does not create.
            for (const char* folder : {"Kept", "A", "B", "X", "Y", "D", "E/D", "F"}) {
                applied.names.push_back(tree.names(folder));
            }
            return applied;
        };
        // The run with one worker is the reference. Eight workers must reach the same result
        // whatever order the threads happen to run in.
        EXPECT_TRUE(applyWith(8) == applyWith(1));
    }
}

} // namespace
} // namespace nuvato

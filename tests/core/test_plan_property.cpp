// SPDX-License-Identifier: GPL-3.0-or-later
// Plan, then change the tree at random as another program might, then apply: whatever changed,
// nothing the plan's ticked steps do not name is touched, nothing is lost or overwritten, and a
// removed duplicate always leaves its contents behind.
//
// NUVATO_SEED=n replays one tree; NUVATO_PROPERTY_TREES=n runs n trees per engine (default 20).

#include "core/fast_duplicates.h"
#include "core/grouping.h"
#include "core/latest_bills.h"
#include "core/merge.h"
#include "core/plan/plan.h"
#include "core/plan/plan_apply.h"
#include "core/plan/planning_file_system.h"
#include "core/scan_organize.h"
#include "support/random_tree.h"
#include "support/temp_tree.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace nuvato {
namespace {

namespace fs = std::filesystem;
using test::Inventory;
using test::SeededRandom;
using test::TempTree;

std::vector<std::uint64_t> seedsToRun() {
    if (const char* seed = std::getenv("NUVATO_SEED")) {
        return {std::strtoull(seed, nullptr, 10)};
    }
    const char* count = std::getenv("NUVATO_PROPERTY_TREES");
    const std::uint64_t trees = count != nullptr ? std::strtoull(count, nullptr, 10) : 20;
    std::vector<std::uint64_t> seeds;
    for (std::uint64_t seed = 1; seed <= trees; ++seed) {
        seeds.push_back(seed);
    }
    return seeds;
}

struct Engine {
    const char* name;
    std::function<void(const std::vector<Path>&, FileSystem&)> run;
    bool removesDuplicatesOnly;
};

std::vector<Engine> engines() {
    return {
        {"scan-organize",
         [](const std::vector<Path>& r, FileSystem& fs) {
             executeLightningScanAndOrganize(r, 4, 15552000, 104857600, fs);
         },
         false},
        {"group",
         [](const std::vector<Path>& r, FileSystem& fs) { executeIntelligentGrouping(r, 1, fs); },
         false},
        {"merge",
         [](const std::vector<Path>& r, FileSystem& fs) { executeMergeComprehensive(r, 4, fs); },
         false},
        {"delete-duplicates",
         [](const std::vector<Path>& r, FileSystem& fs) { executeFastDeleteDuplicates(r, 4, fs); },
         true},
        {"latest-bills",
         [](const std::vector<Path>& r, FileSystem& fs) { executeLatestBillsEngine(r, 1, fs); },
         false},
    };
}

// Another program at work between the plan and its apply: files changed in place, replaced by
// others of the same size and time, removed, renamed, and new files at planned destinations.
void mutate(const Inventory& inventory, const Plan& plan, SeededRandom& random) {
    std::vector<Path> files;
    for (const auto& [path, id] : inventory.byPath) {
        const test::InventoryItem* item = inventory.find(path);
        if (item != nullptr && item->type == ItemType::regular) {
            files.push_back(path);
        }
    }
    for (const Path& file : files) {
        if (!random.percent(15)) {
            continue;
        }
        std::error_code ec;
        switch (random.below(4)) {
        case 0: {
            std::ofstream(file, std::ios::binary | std::ios::app) << "more";
            break;
        }
        case 1: {
            const auto time = fs::last_write_time(file, ec);
            const auto size = fs::file_size(file, ec);
            std::ofstream(file, std::ios::binary | std::ios::trunc)
                << std::string(static_cast<std::size_t>(size), 'q');
            fs::last_write_time(file, time, ec);
            break;
        }
        case 2:
            fs::rename(file, file.parent_path() / ("renamed " + file.filename().native()), ec);
            break;
        default:
            fs::rename(file, file.parent_path().parent_path() / file.filename(), ec);
            break;
        }
    }
    for (const Step& step : plan.steps) {
        if (step.action == StepAction::move && random.percent(20)) {
            std::error_code ec;
            fs::create_directories(step.destination.parent_path(), ec);
            std::ofstream(step.destination, std::ios::binary) << "in the way";
        }
    }
}

bool atOrBelow(const Path& path, const Path& folder) {
    const std::string& p = path.native();
    const std::string& f = folder.native();
    return p == f || (p.size() > f.size() && p.starts_with(f) && p[f.size()] == '/');
}

// The place a path names, its folder's links and ".." resolved (an inventory sees only those).
Path physical(const Path& path) {
    std::error_code ec;
    return fs::weakly_canonical(path.parent_path(), ec) / path.filename();
}

TEST(PlanProperty, ApplyingAfterRandomChangesTouchesOnlyWhatThePlanNamesAndLosesNothing) {
    for (const std::uint64_t seed : seedsToRun()) {
        for (const Engine& engine : engines()) {
            SCOPED_TRACE(std::string(engine.name) + " seed " + std::to_string(seed));
            TempTree tree;
            const test::RandomTree random = test::makeRandomTree(tree.work(), seed);
            PlanningFileSystem planning;
            engine.run(random.roots, planning);
            const Plan plan = makePlan(engine.name, random.roots, planning.steps());

            SeededRandom changes(seed * 7919 + 1);
            mutate(test::takeInventory(tree.work()), plan, changes);
            // The inventory is taken by resolved paths so that roots given through links or ".."
            // compare with what the walk of work() sees.
            const Inventory before = test::takeInventory(tree.work());

            const PlanApplyResult applied = applyPlan(plan, localFileSystem());
            const Inventory after = test::takeInventory(tree.work());
            const Path trashRoot = tree.trash();
            const Inventory trash = test::takeInventory(trashRoot / "files");

            test::expectNothingLost(before, after, trash);
            test::expectTrashInfoPointsHome(trashRoot, before, trash);

            // Nothing that the steps carried out do not name has moved.
            std::vector<Path> named;
            for (const StepOutcome& outcome : applied.outcomes) {
                if (outcome.kind == StepOutcome::Kind::done) {
                    named.push_back(physical(outcome.source));
                }
            }
            for (const auto& [path, id] : before.byPath) {
                const bool isNamed =
                    std::any_of(named.begin(), named.end(),
                                [&p = path](const Path& n) { return atOrBelow(p, n); });
                if (isNamed) {
                    continue;
                }
                const auto it = after.byPath.find(path);
                EXPECT_TRUE(it != after.byPath.end() && it->second == id)
                    << "not in the plan, yet changed: " << path;
            }

            // A removed duplicate's contents stay in the tree.
            if (engine.removesDuplicatesOnly) {
                std::multiset<std::uint64_t> kept;
                for (const auto& [id, item] : after.items) {
                    if (item.type == ItemType::regular) {
                        kept.insert(item.contentHash);
                    }
                }
                for (const auto& [id, item] : trash.items) {
                    if (item.type == ItemType::regular) {
                        EXPECT_TRUE(kept.contains(item.contentHash))
                            << "the last copy went to the Trash: " << item.paths.front();
                    }
                }
            }
            if (HasFailure()) {
                return;
            }
        }
    }
}

} // namespace
} // namespace nuvato

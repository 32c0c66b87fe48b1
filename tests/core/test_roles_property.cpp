// SPDX-License-Identifier: GPL-3.0-or-later
// The reference promise on messy trees: whatever roles the folders get (a chosen folder, a folder
// inside another, one chosen both ways, one reached through a link), no engine changes, moves,
// creates or trashes anything below a reference folder, and nothing anywhere is lost. Excluded
// names are never touched either.
//
// NUVATO_SEED=n replays one tree; NUVATO_ROLE_TREES=n runs n trees per engine.

#include "core/fast_duplicates.h"
#include "core/folder_roles.h"
#include "core/grouping.h"
#include "core/latest_bills.h"
#include "core/merge.h"
#include "core/scan_organize.h"
#include "support/random_tree.h"
#include "support/temp_tree.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace nuvato {
namespace {

using test::Inventory;
using test::SeededRandom;
using test::TempTree;

constexpr std::uint64_t firstSeed = 1;
constexpr std::uint64_t defaultTrees = 25;

std::vector<std::uint64_t> seedsToRun() {
    if (const char* one = std::getenv("NUVATO_SEED"); one != nullptr && *one != '\0') {
        return {std::strtoull(one, nullptr, 10)};
    }
    const char* count = std::getenv("NUVATO_ROLE_TREES");
    const std::uint64_t trees =
        count != nullptr && *count != '\0' ? std::strtoull(count, nullptr, 10) : defaultTrees;
    std::vector<std::uint64_t> seeds;
    for (std::uint64_t i = 0; i < trees; ++i) {
        seeds.push_back(firstSeed + i);
    }
    return seeds;
}

// Random roles for the tree's roots: some become references, a folder somewhere in the tree may
// join as a reference (inside a normal root, or holding one), a root may be chosen both ways, and
// a name of the tree may be excluded.
OperationRoots randomRoles(const test::RandomTree& tree, const Inventory& inventory,
                           std::uint64_t seed) {
    SeededRandom random(seed * 7919 + 17);
    OperationRoots roots;
    for (const Path& root : tree.roots) {
        roots.folders.push_back(
            {root, random.percent(35) ? FolderRole::reference : FolderRole::normal});
    }
    if (!tree.roots.empty() && random.percent(30)) {
        roots.folders.push_back({random.pick(tree.roots), FolderRole::reference});
    }
    std::vector<Path> folders;
    std::vector<std::string> names;
    for (const auto& [path, id] : inventory.byPath) {
        const test::InventoryItem& item = inventory.items.at(id);
        if (item.type == ItemType::directory) {
            folders.push_back(path);
        }
        names.push_back(path.filename().native());
    }
    for (int extra = 0; extra < 2 && !folders.empty(); ++extra) {
        if (random.percent(50)) {
            roots.folders.push_back({random.pick(folders), FolderRole::reference});
        }
    }
    if (!names.empty() && random.percent(40)) {
        roots.excluded.push_back(random.pick(names));
    }
    if (random.percent(20)) {
        roots.excluded.push_back("*.txt");
    }
    return roots;
}

// The real folders the references lead to, each once. A reference inside another is listed with
// it; its items are then checked twice, which is harmless.
std::vector<Path> referenceFolders(const OperationRoots& roots) {
    std::vector<Path> folders;
    for (const Path& reference : roots.references()) {
        std::error_code ec;
        const Path real = std::filesystem::canonical(reference, ec);
        if (!ec && std::filesystem::is_directory(real, ec) &&
            std::find(folders.begin(), folders.end(), real) == folders.end()) {
            folders.push_back(real);
        }
    }
    return folders;
}

struct Snapshot {
    Path path;
    FileId id;
    std::uint64_t contentHash = 0;
    Timestamp modified{};
};

std::vector<Snapshot> contentsOf(const std::vector<Path>& folders) {
    std::vector<Snapshot> all;
    for (const Path& folder : folders) {
        const Inventory inventory = test::takeInventory(folder);
        for (const auto& [path, id] : inventory.byPath) {
            const test::InventoryItem& item = inventory.items.at(id);
            all.push_back({path, id, item.contentHash, item.modified});
        }
    }
    return all;
}

void expectUnchanged(const std::vector<Snapshot>& before, const std::vector<Snapshot>& after) {
    std::map<Path, const Snapshot*> now;
    for (const Snapshot& item : after) {
        now[item.path] = &item;
    }
    std::map<Path, const Snapshot*> seen;
    for (const Snapshot& item : before) {
        if (seen.contains(item.path)) {
            continue; // a reference inside another
        }
        const auto found = now.find(item.path);
        if (found == now.end()) {
            ADD_FAILURE() << "gone from a reference folder: " << item.path;
            continue;
        }
        EXPECT_TRUE(found->second->id == item.id &&
                    found->second->contentHash == item.contentHash &&
                    found->second->modified == item.modified)
            << "changed in a reference folder: " << item.path;
        seen[item.path] = found->second;
        now.erase(found);
    }
    for (const auto& [path, item] : now) {
        ADD_FAILURE() << "appeared in a reference folder: " << path;
    }
}

// Items whose name an exclusion matches, outside every reference, with their identity.
std::map<Path, FileId> excludedItems(const OperationRoots& roots, const Inventory& inventory) {
    std::map<Path, FileId> excluded;
    for (const auto& [path, id] : inventory.byPath) {
        for (const std::string& pattern : roots.excluded) {
            if (nameMatchesPattern(path.filename().native(), pattern)) {
                excluded.emplace(path, id);
            }
        }
    }
    return excluded;
}

using Engine = std::function<void(const OperationRoots&, std::int64_t workers)>;

void forEachTree(const char* engine, const Engine& run) {
    for (const std::uint64_t seed : seedsToRun()) {
        TempTree temp;
        std::error_code ec;
        const Path base = std::filesystem::weakly_canonical(temp.work(), ec) / "t";
        std::filesystem::create_directories(base);
        const test::RandomTree tree = test::makeRandomTree(base, seed);
        const Inventory before = test::takeInventory(base);
        const OperationRoots roots = randomRoles(tree, before, seed);
        const std::vector<Path> references = referenceFolders(roots);
        const std::vector<Snapshot> referenced = contentsOf(references);
        const std::map<Path, FileId> excluded = excludedItems(roots, before);

        run(roots, static_cast<std::int64_t>(1 + seed % 4));

        const Inventory after = test::takeInventory(base);
        expectUnchanged(referenced, contentsOf(references));
        test::expectNothingLost(before, after, test::takeInventory(temp.trash() / "files"));
        for (const auto& [path, id] : excluded) {
            const auto found = after.byPath.find(path);
            // An excluded item inside a folder that moved as a whole is checked by its folder.
            if (found == after.byPath.end() && after.byPath.contains(path.parent_path())) {
                ADD_FAILURE() << "an excluded item moved: " << path;
            }
        }
        if (::testing::Test::HasFailure()) {
            std::string chosen;
            for (const ChosenFolder& folder : roots.folders) {
                chosen += "\n  " +
                          std::string(folder.role == FolderRole::reference ? "reference " : "") +
                          folder.path.lexically_relative(base).string();
            }
            for (const std::string& exclusion : roots.excluded) {
                chosen += "\n  excluded " + exclusion;
            }
            ADD_FAILURE() << engine << " failed on seed " << seed << " with the folders:" << chosen
                          << "\nreplay with NUVATO_SEED=" << seed;
            return;
        }
    }
}

constexpr double idleThreshold = 15552000;
constexpr std::int64_t largeThreshold = 104857600;

TEST(RolesProperty, DeleteDuplicatesNeverChangesAReferenceFolder) {
    forEachTree("Delete Duplicates", [](const OperationRoots& roots, std::int64_t workers) {
        executeFastDeleteDuplicates(roots, workers);
    });
}

TEST(RolesProperty, MergeNeverChangesAReferenceFolder) {
    forEachTree("Merge", [](const OperationRoots& roots, std::int64_t workers) {
        executeMergeComprehensive(roots, workers);
    });
}

TEST(RolesProperty, LatestBillsNeverChangesAReferenceFolder) {
    forEachTree("Latest Bills", [](const OperationRoots& roots, std::int64_t workers) {
        executeLatestBillsEngine(roots, workers);
    });
}

TEST(RolesProperty, ScanAndOrganizeNeverChangesAReferenceFolder) {
    forEachTree("Scan & Organize", [](const OperationRoots& roots, std::int64_t workers) {
        executeLightningScanAndOrganize(roots, workers, idleThreshold, largeThreshold);
    });
}

TEST(RolesProperty, GroupNeverChangesAReferenceFolder) {
    forEachTree("Group", [](const OperationRoots& roots, std::int64_t workers) {
        executeIntelligentGrouping(roots, workers);
    });
}

} // namespace
} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
// The data-safety property: whatever tree the user has and whatever folders they pick (repeated,
// nested, spelt with "..", reached through a link), no engine loses or overwrites anything, the
// organizing engines trash nothing, the removing engines leave one copy of everything they remove,
// every item in the Trash knows where it came from, and the counters tell what happened on disk.
//
// NUVATO_SEED=n replays one tree; NUVATO_PROPERTY_TREES=n runs n trees per engine.

#include "core/bill_names.h"
#include "core/fast_duplicates.h"
#include "core/grouping.h"
#include "core/latest_bills.h"
#include "core/merge.h"
#include "core/safe_placement.h"
#include "core/scan_organize.h"
#include "support/faulty_file_system.h"
#include "support/random_tree.h"
#include "support/temp_tree.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace nuvato {
namespace {

using test::FaultyFileSystem;
using test::Inventory;
using test::InventoryItem;
using test::RandomTree;
using test::TempTree;
using Op = FaultyFileSystem::Op;

constexpr double idleThreshold = 15552000;
constexpr std::int64_t largeThreshold = 104857600;
constexpr std::uint64_t firstSeed = 1;
constexpr std::size_t defaultTrees = 200;

std::uint64_t envNumber(const char* name, std::uint64_t fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : fallback;
}

std::vector<std::uint64_t> seedsToRun() {
    if (std::getenv("NUVATO_SEED") != nullptr) {
        return {envNumber("NUVATO_SEED", firstSeed)};
    }
    const std::uint64_t count = envNumber("NUVATO_PROPERTY_TREES", defaultTrees);
    std::vector<std::uint64_t> seeds;
    for (std::uint64_t i = 0; i < count; ++i) {
        seeds.push_back(firstSeed + i);
    }
    return seeds;
}

bool isBelow(const Path& path, const Path& folder) {
    const std::string& p = path.native();
    const std::string& f = folder.native();
    return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/';
}

// A regular file that a walk of the roots meets, each item once, at the path met first.
struct WalkedFile {
    Path path;
    FileId id;
    std::int64_t size = 0;
    Timestamp modified{};
};

// One engine run on one tree, with what the checks need to know. The walks and the builds are
// taken before the run.
struct EngineRun {
    std::vector<WalkedFile> walked;
    std::vector<WalkedFile> walkedBills;
    std::map<std::string, std::set<FileId>> builds;
    RandomTree tree;
    std::vector<Path> resolvedRoots; // in the given order, links and ".." resolved
    std::int64_t distinctRoots = 0;  // real folders among them, before the run
    Inventory before;
    Inventory after;
    Inventory trash;           // what this run put in the Trash
    Inventory trashNow;        // all of the Trash's files/ after the run
    std::vector<Path> trashed; // by this run
    Path trashRoot;
    // What the Trash held before the run (a Trash inside a root holds an item already).
    Inventory trashBefore;
    std::vector<Path> alreadyTrashed;
    std::int64_t workers = 1;
    // Faults were injected: only what must hold whatever happens is checked, not the counts of a
    // quiet run. Items that "another program" moved away during the run are no longer where the
    // engine found them.
    bool faulted = false;
    std::map<Path, FileId> vanished;
    // A folder vanished: what the engine moved into it or out of it can no longer be told apart
    // from what went with the folder.
    bool folderVanished = false;
};

std::vector<Path> resolved(const std::vector<Path>& roots) {
    std::vector<Path> out;
    for (const Path& root : roots) {
        std::error_code ec;
        out.push_back(std::filesystem::weakly_canonical(root, ec));
    }
    return out;
}

// The real folders among the roots: a root chosen twice, or a link to another root, is one.
std::int64_t distinctFolders(const std::vector<Path>& roots) {
    std::set<FileId> folders;
    for (const Path& root : roots) {
        struct stat st {};
        if (::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            folders.insert(FileId{static_cast<std::uint64_t>(st.st_dev),
                                  static_cast<std::uint64_t>(st.st_ino)});
        }
    }
    return static_cast<std::int64_t>(folders.size());
}

bool belowAnyRoot(const Path& path, const EngineRun& run) {
    for (const Path& root : run.resolvedRoots) {
        if (isBelow(path, root)) {
            return true;
        }
    }
    return false;
}

// Items below no root are where they were, as they were, and nothing appeared beside them.
void expectOutsideRootsUntouched(const EngineRun& run) {
    for (const auto& [path, id] : run.before.byPath) {
        if (belowAnyRoot(path, run) || run.vanished.contains(path)) {
            continue;
        }
        const auto it = run.after.byPath.find(path);
        if (it == run.after.byPath.end() || it->second != id) {
            ADD_FAILURE() << "outside every root, yet moved: " << path;
            continue;
        }
        const InventoryItem& was = run.before.items.at(id);
        const InventoryItem& now = run.after.items.at(id);
        EXPECT_TRUE(now.type == was.type && now.contentHash == was.contentHash &&
                    now.linkTarget == was.linkTarget &&
                    (was.type == ItemType::directory || now.modified == was.modified))
            << "outside every root, yet changed: " << path;
    }
    const Path elsewhere = run.tree.base / "elsewhere";
    for (const auto& [path, id] : run.after.byPath) {
        if (!belowAnyRoot(path, run) && !run.before.byPath.contains(path) && path != elsewhere &&
            !isBelow(path, elsewhere)) {
            ADD_FAILURE() << "outside every root, yet made: " << path;
        }
    }
}

void expectCommonPromises(const EngineRun& run) {
    test::expectNothingLost(run.before, run.after, run.trash);
    test::expectTrashInfoPointsHome(run.trashRoot, run.before, run.trash, run.alreadyTrashed);
    // What was in the Trash before is there still, untouched.
    for (const auto& [path, id] : run.trashBefore.byPath) {
        const auto it = run.trashNow.byPath.find(path);
        EXPECT_TRUE(it != run.trashNow.byPath.end() && it->second == id &&
                    run.trashNow.items.at(id).contentHash ==
                        run.trashBefore.items.at(id).contentHash)
            << "an item that was in the Trash before the run was touched: " << path;
    }
    expectOutsideRootsUntouched(run);
}

// The names of before's items that are no longer where they were, with their items; not the
// names inside a folder that moved as a whole.
std::vector<std::pair<Path, FileId>> movedNames(const EngineRun& run) {
    std::vector<std::pair<Path, FileId>> moved;
    for (const auto& [path, id] : run.before.byPath) {
        const auto it = run.after.byPath.find(path);
        const auto gone = run.vanished.find(path);
        if ((it != run.after.byPath.end() && it->second == id) ||
            (gone != run.vanished.end() && gone->second == id)) {
            continue;
        }
        const auto parentBefore = run.before.byPath.find(path.parent_path());
        const auto parentAfter = run.after.byPath.find(path.parent_path());
        const bool parentStayed = parentBefore == run.before.byPath.end()
                                      ? true // a root
                                      : parentAfter != run.after.byPath.end() &&
                                            parentAfter->second == parentBefore->second;
        if (parentStayed) {
            moved.emplace_back(path, id);
        }
    }
    return moved;
}

// The regular files that a walk of the roots meets, in the platform's walk order: what Delete
// Duplicates and Latest Bills see.
std::vector<WalkedFile> walkedFiles(const std::vector<Path>& roots,
                                    const std::function<bool(const Path&)>& wanted,
                                    const std::optional<FileId>& trash) {
    std::vector<WalkedFile> files;
    std::set<FileId> seen;
    for (const Path& root : roots) {
        if (!lightningSafeRoot(root)) {
            continue;
        }
        std::error_code ec;
        auto walk = localFileSystem().walk(root, WalkOptions{}, ec);
        if (!walk) {
            continue;
        }
        while (auto entry = walk->next()) {
            if (entry->values && trash && entry->values->id == trash) {
                walk->skipDescendants(); // no engine walks a Trash
                continue;
            }
            if (!entry->values || !wanted(entry->path)) {
                continue;
            }
            const ResourceValues& v = *entry->values;
            if (!v.isRegularFile.value_or(false) || v.isSymbolicLink.value_or(false) || !v.id) {
                continue;
            }
            if (seen.insert(*v.id).second) {
                files.push_back(WalkedFile{entry->path, *v.id, v.fileSize.value_or(0),
                                           v.contentModified.value_or(distantPast())});
            }
        }
    }
    return files;
}

bool inTree(const EngineRun& run, const FileId& id) {
    return run.after.items.contains(id);
}

std::set<std::uint64_t> contentsInTree(const Inventory& inventory) {
    std::set<std::uint64_t> contents;
    for (const auto& [id, item] : inventory.items) {
        if (item.type == ItemType::regular) {
            contents.insert(item.contentHash);
        }
    }
    return contents;
}

// The bytes the run freed: every regular file in the Trash (inside trashed folders too) none of
// whose names is left in the tree, each once. Trashing one name of a file with more frees nothing.
std::int64_t freedBytes(const EngineRun& run) {
    std::int64_t bytes = 0;
    for (const auto& [id, item] : run.trash.items) {
        if (item.type == ItemType::regular && !run.after.items.contains(id)) {
            bytes += item.size;
        }
    }
    return bytes;
}

bool hasMoreNames(const EngineRun& run, const FileId& id) {
    const auto it = run.before.items.find(id);
    return it != run.before.items.end() && it->second.paths.size() > 1;
}

// --- Scan & Organize and Group ----------------------------------------------------------------

// Loose entries the listing engines take: regular files and application bundles, directly in a
// root, not hidden and not one of the two reserved names.
bool isLooseEntry(const Path& path, const InventoryItem& item, const EngineRun& run) {
    const Path parent = path.parent_path();
    bool inRoot = false;
    for (const Path& root : run.resolvedRoots) {
        inRoot = inRoot || parent == root;
    }
    const std::string name = path.filename().native();
    return inRoot && isKeptLooseName(name) &&
           (item.type == ItemType::regular || isApplicationBundle(name, item.type));
}

template <typename Result>
void expectOrganizedMoves(const EngineRun& run, const Result& result, std::int64_t totalBytes) {
    EXPECT_TRUE(run.trashed.empty()) << "an organizing engine put something in the Trash";
    const auto moved = movedNames(run);
    std::int64_t movedBytes = 0;
    for (const auto& [path, id] : moved) {
        const InventoryItem& item = run.before.items.at(id);
        EXPECT_TRUE(isLooseEntry(path, item, run)) << "moved, though no loose entry: " << path;
        movedBytes += item.size;
        // Every new name of the item lies in the organized folder of the root it came from.
        const auto now = run.after.items.find(id);
        if (now == run.after.items.end()) {
            continue; // reported as lost
        }
        bool intoItsRoot = false;
        for (const Path& newPath : now->second.paths) {
            intoItsRoot =
                intoItsRoot || (!run.before.byPath.contains(newPath) &&
                                isBelow(newPath, path.parent_path() / organizedFolderName));
        }
        EXPECT_TRUE(intoItsRoot) << path << " went elsewhere than " << organizedFolderName;
    }
    if (!run.folderVanished) {
        EXPECT_EQ(result.movedCount, static_cast<std::int64_t>(moved.size()));
    }
    if (run.faulted) {
        return;
    }
    EXPECT_EQ(result.totalFiles, result.movedCount + result.warningCount);
    if (result.warningCount == 0) {
        // Every loose entry moved, and the bytes are theirs (a folder of the same name chosen
        // twice sees nothing the second time).
        for (const auto& [path, id] : run.after.byPath) {
            EXPECT_FALSE(isLooseEntry(path, run.after.items.at(id), run)) << "left: " << path;
        }
        EXPECT_EQ(totalBytes, movedBytes);
    }
}

template <typename Preview>
void expectPreviewOnDisk(const EngineRun& run, const Preview& preview) {
    if (run.folderVanished) {
        return;
    }
    for (const ScannedFile& file : preview) {
        std::error_code ec;
        const Path where =
            std::filesystem::weakly_canonical(file.url().parent_path(), ec) / file.url().filename();
        const InventoryItem* item = run.after.find(where);
        ASSERT_NE(item, nullptr) << "preview names a place where nothing is: " << file.url();
        EXPECT_EQ(item->size, file.size()) << file.url();
    }
}

void checkScanOrganize(const EngineRun& run, const LightningScanResult& result) {
    expectCommonPromises(run);
    expectOrganizedMoves(run, result, result.stats.totalBytes);
    expectPreviewOnDisk(run, result.preview);
    EXPECT_LE(result.preview.size(), 250u);
    EXPECT_LE(result.stats.typeCount, 9);
    EXPECT_LE(result.stats.largeFiles, result.totalFiles);
    EXPECT_LE(result.stats.idleFiles, result.totalFiles);
    EXPECT_EQ(result.foldersExamined, run.distinctRoots);
}

void checkGroup(const EngineRun& run, const GroupResult& result) {
    expectCommonPromises(run);
    expectOrganizedMoves(run, result, result.totalBytes);
    expectPreviewOnDisk(run, result.preview);
    EXPECT_LE(result.preview.size(), 100u);
    EXPECT_LE(2 * result.groupsCreated, result.totalFiles);
    EXPECT_EQ(result.foldersExamined, run.distinctRoots);
}

// --- Delete Duplicates ------------------------------------------------------------------------

// Contents of the walked files, grouped: the duplicate sets the engine must find.
std::map<std::uint64_t, std::vector<WalkedFile>> duplicateSets(const EngineRun& run) {
    std::map<std::uint64_t, std::vector<WalkedFile>> sets;
    for (const WalkedFile& file : run.walked) {
        if (file.size > 0) {
            sets[run.before.items.at(file.id).contentHash].push_back(file);
        }
    }
    return sets;
}

void expectEveryContentStillInTree(const EngineRun& run,
                                   const std::function<bool(const Path&)>& counts) {
    const std::set<std::uint64_t> now = contentsInTree(run.after);
    for (const auto& [id, item] : run.before.items) {
        if (item.type != ItemType::regular || now.contains(item.contentHash)) {
            continue;
        }
        bool protectedName = false;
        for (const Path& path : item.paths) {
            protectedName = protectedName || counts(path);
        }
        EXPECT_FALSE(protectedName) << "no copy left in the tree of " << item.paths.front();
    }
}

void checkDeleteDuplicates(const EngineRun& run, const FastDuplicateResult& result) {
    expectCommonPromises(run);
    expectEveryContentStillInTree(run, [](const Path&) { return true; });
    EXPECT_EQ(result.duplicatesTrashed, static_cast<std::int64_t>(run.trashed.size()));
    if (run.faulted) {
        return;
    }

    std::int64_t files = 0;
    std::int64_t bytes = 0;
    std::int64_t found = 0;
    std::int64_t groups = 0;
    for (const auto& [content, members] : duplicateSets(run)) {
        files += static_cast<std::int64_t>(members.size());
        for (const WalkedFile& member : members) {
            bytes += member.size;
        }
        if (members.size() < 2) {
            continue;
        }
        found += static_cast<std::int64_t>(members.size()) - 1;
        ++groups;
        // A file with more names stays, as trashing it would free nothing; else the newest copy.
        bool anyWithMoreNames = false;
        bool withMoreNamesLeft = false;
        Timestamp newest = distantPast();
        Timestamp newestLeft = distantPast();
        for (const WalkedFile& member : members) {
            anyWithMoreNames = anyWithMoreNames || hasMoreNames(run, member.id);
            newest = std::max(newest, member.modified);
            if (inTree(run, member.id)) {
                withMoreNamesLeft = withMoreNamesLeft || hasMoreNames(run, member.id);
                newestLeft = std::max(newestLeft, member.modified);
            }
        }
        if (anyWithMoreNames) {
            EXPECT_TRUE(withMoreNamesLeft) << "a copy of " << members.front().path
                                           << " with another name went, not one without";
        } else {
            EXPECT_EQ(newestLeft, newest)
                << "the newest copy of " << members.front().path << " went";
        }
        // Exactly one copy stays, and no other comes before it in the keep order, whichever
        // order the groups were hashed and decided in.
        const auto keptFirst = [&](const WalkedFile& a, const WalkedFile& b) {
            if (hasMoreNames(run, a.id) != hasMoreNames(run, b.id)) {
                return hasMoreNames(run, a.id);
            }
            return keepsBefore(a.modified, a.path.native(), b.modified, b.path.native());
        };
        // By the name compared: trashing one name of a file with more leaves the file itself.
        std::vector<const WalkedFile*> left;
        for (const WalkedFile& member : members) {
            const auto now = run.after.byPath.find(member.path);
            if (now != run.after.byPath.end() && now->second == member.id) {
                left.push_back(&member);
            }
        }
        ASSERT_EQ(left.size(), 1U) << "copies left of " << members.front().path;
        for (const WalkedFile& member : members) {
            EXPECT_FALSE(keptFirst(member, *left.front()))
                << members.front().path << ": kept " << left.front()->path << ", not "
                << member.path;
        }
    }
    EXPECT_EQ(result.filesExamined, files);
    EXPECT_EQ(result.bytesScanned, bytes);
    EXPECT_EQ(result.duplicatesFound, found);
    EXPECT_EQ(result.duplicatesTrashed, found);
    EXPECT_EQ(result.newestRetained, groups);
    EXPECT_EQ(result.warningCount, 0);
    EXPECT_EQ(result.reclaimedBytes, freedBytes(run));
}

// --- Merge ------------------------------------------------------------------------------------

// Bundles directly in the roots with a usable identifier, each once: the builds that compete.
std::map<std::string, std::set<FileId>> applicationBuilds(const std::vector<Path>& roots) {
    std::map<std::string, std::set<FileId>> builds;
    std::set<FileId> seen;
    for (const Path& root : roots) {
        std::vector<WalkEntry> children;
        if (!lightningSafeRoot(root) || localFileSystem().listEntries(root, true, children)) {
            continue;
        }
        for (const WalkEntry& child : children) {
            if (child.path.extension() != ".app" || !child.values || !child.values->id ||
                !child.values->isDirectory.value_or(false)) {
                continue; // links named like a bundle are none
            }
            PropertyListDictionary plist;
            if (localFileSystem().readPropertyList(child.path / "Contents" / "Info.plist", plist)) {
                continue;
            }
            const auto id = plist.find("CFBundleIdentifier");
            if (id == plist.end() || !id->second || id->second->empty()) {
                continue;
            }
            if (seen.insert(*child.values->id).second) {
                builds[*id->second].insert(*child.values->id);
            }
        }
    }
    return builds;
}

void checkMerge(const EngineRun& run, const ComprehensiveMergeResult& result) {
    expectCommonPromises(run);
    // A file whose only copies were inside an old build was not compared (builds are told apart
    // by their property lists); everything else keeps a copy in the tree, hidden files and
    // package insides of trashed folders too.
    expectEveryContentStillInTree(run, [&](const Path& path) {
        for (const Path& root : run.resolvedRoots) {
            const Path relative = path.lexically_relative(root);
            if (isBelow(path, root) && relative.begin()->extension() == ".app") {
                return false;
            }
        }
        return true;
    });

    std::int64_t builds = 0;
    for (const auto& [identifier, members] : run.builds) {
        builds += static_cast<std::int64_t>(members.size()) - 1;
        std::int64_t left = 0;
        for (const FileId& id : members) {
            left += inTree(run, id) ? 1 : 0;
        }
        // A lone build may go along with a folder that holds it, as everything inside a bundle
        // does; of several, the newest stays.
        if (members.size() >= 2) {
            // A build that could not be moved stays beside the newest.
            EXPECT_TRUE(run.faulted ? left >= 1 : left == 1)
                << left << " builds of " << identifier << " left in the tree";
        }
    }
    if (!run.faulted) {
        EXPECT_EQ(result.appBuildsRemoved, builds);
    }

    std::int64_t trashedBuilds = 0;
    for (const Path& item : run.trashed) {
        const InventoryItem* found = run.trash.find(item);
        bool isBuild = false;
        if (found != nullptr && found->type == ItemType::directory) {
            for (const Path& old : run.before.items.at(run.trash.byPath.at(item)).paths) {
                for (const Path& root : run.resolvedRoots) {
                    isBuild = isBuild || (old.parent_path() == root && old.extension() == ".app");
                }
            }
        }
        trashedBuilds += isBuild ? 1 : 0;
    }
    EXPECT_EQ(trashedBuilds, result.appBuildsRemoved);
    EXPECT_EQ(result.appBuildsRemoved + result.duplicateFoldersTrashed +
                  result.duplicateFilesTrashed,
              static_cast<std::int64_t>(run.trashed.size()));
    EXPECT_LE(result.duplicateFilesTrashed, result.duplicateFilesFound);
    EXPECT_LE(result.duplicateFoldersTrashed, result.duplicateFoldersFound);
    if (run.faulted) {
        return;
    }
    EXPECT_EQ(result.spaceReclaimed, freedBytes(run));

    // The only warnings of a quiet run: the file stage's walk of a root that an earlier stage
    // moved to the Trash.
    std::int64_t vanishedRoots = 0;
    for (const Path& root : run.tree.roots) {
        std::error_code ec;
        vanishedRoots += std::filesystem::exists(std::filesystem::symlink_status(root, ec)) &&
                                 std::filesystem::is_directory(root, ec)
                             ? 0
                             : 1;
    }
    EXPECT_EQ(result.warningCount, vanishedRoots);
}

// --- Latest Bills -----------------------------------------------------------------------------

struct Bill {
    WalkedFile file;
    std::string name;
    bool clean = false;
};

std::map<std::string, std::vector<Bill>> billGroups(const EngineRun& run) {
    std::map<std::string, std::vector<Bill>> groups;
    for (const WalkedFile& file : run.walkedBills) {
        const std::string name = file.path.filename().native();
        const BillCandidate candidate{.url = file.path,
                                      .fileName = name,
                                      .vendorKey = normalizeBillVendorKey(name),
                                      .period = parseBillPeriod(name, file.modified),
                                      .size = file.size,
                                      .modified = file.modified,
                                      .isCleanName = isCleanBillName(name)};
        groups[billGroupKey(candidate)].push_back(Bill{file, name, candidate.isCleanName});
    }
    return groups;
}

void checkLatestBills(const EngineRun& run, const LatestBillsResult& result) {
    expectCommonPromises(run);
    std::int64_t bills = 0;
    std::int64_t bytes = 0;
    std::int64_t revisions = 0;
    const auto groups = billGroups(run);
    std::set<FileId> candidates;
    for (const auto& [key, members] : groups) {
        bills += static_cast<std::int64_t>(members.size());
        revisions += static_cast<std::int64_t>(members.size()) - 1;
        bool anyClean = false;
        bool cleanLeft = false;
        std::int64_t left = 0;
        for (const Bill& bill : members) {
            bytes += bill.file.size;
            candidates.insert(bill.file.id);
            anyClean = anyClean || bill.clean;
            if (inTree(run, bill.file.id)) {
                ++left;
                cleanLeft = cleanLeft || bill.clean;
            }
        }
        EXPECT_GE(left, 1) << "no revision of " << key << " left in the tree";
        EXPECT_TRUE(run.faulted || cleanLeft == anyClean)
            << "a clean revision of " << key << " went";
    }
    EXPECT_EQ(result.obsoleteRevisionsTrashed, static_cast<std::int64_t>(run.trashed.size()));
    if (run.faulted) {
        return; // a revision replaced since the walk goes to the Trash as the walk saw it
    }
    for (const Path& item : run.trashed) {
        EXPECT_TRUE(candidates.contains(run.trash.byPath.at(item))) << "no bill: " << item;
    }
    EXPECT_EQ(result.billsExamined, bills);
    EXPECT_EQ(result.totalBytes, bytes);
    EXPECT_EQ(result.periodsPreserved, static_cast<std::int64_t>(groups.size()));
    EXPECT_EQ(result.obsoleteRevisionsTrashed, revisions);
    EXPECT_EQ(result.reclaimedBytes, freedBytes(run));
    EXPECT_EQ(result.warningCount, 0);
}

// --- Driver -----------------------------------------------------------------------------------

// Points XDG_DATA_HOME at a tree's own data folder for as long as it lives.
class DataHome {
public:
    explicit DataHome(const Path& folder) {
        if (const char* value = std::getenv("XDG_DATA_HOME")) {
            saved_ = value;
        }
        if (!folder.empty()) {
            ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
        }
    }
    ~DataHome() {
        if (saved_) {
            ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }
    DataHome(const DataHome&) = delete;
    DataHome& operator=(const DataHome&) = delete;

private:
    std::optional<std::string> saved_;
};

// The part of the tree that is not the Trash: a Trash inside a root is inventoried on its own.
Path trashInside(const EngineRun& run) {
    return run.tree.dataHome.empty() ? Path() : run.trashRoot;
}

DataHome prepareRun(EngineRun& run, const TempTree& temp, const Path& base, std::uint64_t seed) {
    run.tree = test::makeRandomTree(base, seed);
    run.resolvedRoots = resolved(run.tree.roots);
    run.distinctRoots = distinctFolders(run.tree.roots);
    run.trashRoot = run.tree.dataHome.empty() ? temp.trash() : run.tree.dataHome / "Trash";
    run.workers = static_cast<std::int64_t>(1 + seed % 8);
    run.before = test::takeInventory(base, trashInside(run));
    run.trashBefore = test::takeInventory(run.trashRoot / "files");
    run.alreadyTrashed = test::trashedItems(run.trashRoot);
    std::optional<FileId> trash;
    struct stat st {};
    if (::lstat(run.trashRoot.c_str(), &st) == 0) {
        trash =
            FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    }
    run.walked = walkedFiles(
        run.tree.roots, [](const Path&) { return true; }, trash);
    run.walkedBills = walkedFiles(
        run.tree.roots, [](const Path& path) { return isBillFileName(path.filename().native()); },
        trash);
    run.builds = applicationBuilds(run.tree.roots);
    return DataHome(run.tree.dataHome);
}

void collectRun(EngineRun& run, const Path& base) {
    run.after = test::takeInventory(base, trashInside(run));
    run.trashNow = test::takeInventory(run.trashRoot / "files");
    // Only what this run put there.
    for (const auto& [id, item] : run.trashNow.items) {
        if (!run.trashBefore.items.contains(id)) {
            run.trash.items.emplace(id, item);
        }
    }
    for (const auto& [path, id] : run.trashNow.byPath) {
        if (run.trash.items.contains(id)) {
            run.trash.byPath.emplace(path, id);
        }
    }
    for (const Path& item : test::trashedItems(run.trashRoot)) {
        if (std::find(run.alreadyTrashed.begin(), run.alreadyTrashed.end(), item) ==
            run.alreadyTrashed.end()) {
            run.trashed.push_back(item);
        }
    }
}

// Builds the tree of one seed in a fresh TempTree (its own Trash), runs the engine on it and hands
// the run to the check. Stops at the first failing seed and names it.
template <typename Execute, typename Check>
void forEachTree(const char* engine, Execute execute, Check check) {
    for (const std::uint64_t seed : seedsToRun()) {
        TempTree temp;
        std::error_code ec;
        const Path base = std::filesystem::weakly_canonical(temp.work(), ec) / "t";
        std::filesystem::create_directory(base);
        EngineRun run;
        const DataHome dataHome = prepareRun(run, temp, base, seed);

        const auto result = execute(run);

        collectRun(run, base);
        check(run, result);
        if (::testing::Test::HasFailure()) {
            std::string roots;
            for (const Path& root : run.tree.roots) {
                roots += "\n  " + root.lexically_relative(base).string();
            }
            ADD_FAILURE() << engine << " failed on seed " << seed << " with " << run.workers
                          << " workers on the roots:" << roots
                          << "\nreplay with NUVATO_SEED=" << seed;
            return;
        }
    }
}

TEST(DataSafety, ScanOrganize) {
    forEachTree(
        "Scan & Organize",
        [](const EngineRun& run) {
            return executeLightningScanAndOrganize(run.tree.roots, run.workers, idleThreshold,
                                                   largeThreshold);
        },
        checkScanOrganize);
}

TEST(DataSafety, Group) {
    forEachTree(
        "Group",
        [](const EngineRun& run) {
            return executeIntelligentGrouping(run.tree.roots, run.workers);
        },
        checkGroup);
}

TEST(DataSafety, DeleteDuplicates) {
    forEachTree(
        "Delete Duplicates",
        [](const EngineRun& run) {
            return executeFastDeleteDuplicates(run.tree.roots, run.workers);
        },
        checkDeleteDuplicates);
}

TEST(DataSafety, Merge) {
    forEachTree(
        "Merge",
        [](const EngineRun& run) { return executeMergeComprehensive(run.tree.roots, run.workers); },
        checkMerge);
}

TEST(DataSafety, LatestBills) {
    forEachTree(
        "Latest Bills",
        [](const EngineRun& run) { return executeLatestBillsEngine(run.tree.roots, run.workers); },
        checkLatestBills);
}

// --- The same under faults ---------------------------------------------------------------------

// What "another program" does to the tree while an engine runs. Nothing is deleted: an item that
// vanishes is moved to base/elsewhere (outside every root), so the inventory still accounts for
// it; an item that appears is recorded, so it counts as having been there.
class Interference {
public:
    Interference(EngineRun& run, Inventory& arrived) : run_(run), arrived_(arrived) {
        std::filesystem::create_directory(elsewhere());
    }

    void vanish(const Path& path) {
        const std::lock_guard lock(mutex_);
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 &&
            ::rename(path.c_str(), (elsewhere() / std::to_string(++count_)).c_str()) == 0) {
            run_.folderVanished = run_.folderVanished || S_ISDIR(st.st_mode);
            run_.vanished[path] = FileId{static_cast<std::uint64_t>(st.st_dev),
                                         static_cast<std::uint64_t>(st.st_ino)};
        }
    }

    // The file at path goes elsewhere and a new file of other contents takes its place; a folder
    // gains a file instead.
    void replace(const Path& path) {
        if (!std::filesystem::is_directory(std::filesystem::symlink_status(path))) {
            vanish(path);
        }
        arrive(path);
    }

    // A new file at path, or inside it when it is a folder.
    void arrive(Path path) {
        const std::lock_guard lock(mutex_);
        if (std::filesystem::is_directory(std::filesystem::symlink_status(path))) {
            path /= "arrived " + std::to_string(++count_) + ".pdf";
        }
        const std::string contents = "arrived during the run " + std::to_string(++count_);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            return;
        }
        const bool written =
            ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
        ::close(fd);
        struct stat st {};
        if (!written || ::lstat(path.c_str(), &st) != 0) {
            return;
        }
        const FileId id{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
        InventoryItem item;
        item.type = ItemType::regular;
        item.size = st.st_size;
        item.modified = Timestamp(std::chrono::duration_cast<Timestamp::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) +
            std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
        item.contentHash = test::contentHashOf(contents);
        item.paths = {path};
        arrived_.items[id] = item;
        arrived_.byPath[path] = id;
    }

private:
    Path elsewhere() const { return run_.tree.base / "elsewhere"; }

    EngineRun& run_;
    Inventory& arrived_;
    std::mutex mutex_;
    unsigned count_ = 0;
};

// A few faults drawn from the seed: calls on items of the tree that fail, some only after they
// passed a few times, and items that vanish, are replaced or gain a file just before the engine
// touches them. Hooks never fire on a move or a move to the Trash themselves: between an
// engine's last check and its move nothing can stop another program.
void planFaults(std::uint64_t seed, EngineRun& run, FaultyFileSystem& fs,
                Interference& interference) {
    static const std::vector<Op> failing = {
        Op::listNames,    Op::listEntries, Op::status,        Op::resourceValues,
        Op::exists,       Op::walk,        Op::walkEnter,     Op::walkValues,
        Op::createFolder, Op::moveItem,    Op::trashItem,     Op::openForReading,
        Op::read,         Op::seek,        Op::readWholeFile, Op::readPropertyList,
    };
    static const std::vector<Op> touching = {
        Op::status,      Op::resourceValues, Op::exists,           Op::listNames,
        Op::listEntries, Op::openForReading, Op::readPropertyList, Op::walk};
    static const std::vector<std::errc> errors = {std::errc::io_error, std::errc::permission_denied,
                                                  std::errc::no_such_file_or_directory,
                                                  std::errc::no_space_on_device};
    test::SeededRandom random(seed * 7919 + 17);
    std::vector<Path> paths;
    for (const auto& [path, id] : run.before.byPath) {
        // "Another program" leaves the user's data folder alone: moving it would move the Trash.
        const Path& data = run.tree.dataHome;
        if (data.empty() || (path != data && !isBelow(path, data))) {
            paths.push_back(path);
        }
    }
    paths.insert(paths.end(), run.tree.roots.begin(), run.tree.roots.end());
    const std::size_t faults = 1 + random.below(6);
    for (std::size_t i = 0; i < faults; ++i) {
        const Path& path = random.pick(paths);
        if (random.percent(60)) {
            fs.failOn(random.pick(failing), path, std::make_error_code(random.pick(errors)),
                      random.below(3));
            continue;
        }
        const Op op = random.pick(touching);
        switch (random.below(3)) {
        case 0:
            fs.beforeNextCall(op, path, [&interference, path] { interference.vanish(path); });
            break;
        case 1:
            fs.beforeNextCall(op, path, [&interference, path] { interference.replace(path); });
            break;
        default:
            fs.beforeNextCall(op, path, [&interference, path] { interference.arrive(path); });
            break;
        }
    }
}

// The items that arrived count as having been there from the start, under their new names.
void addArrivals(Inventory& before, const Inventory& arrived) {
    for (const auto& [id, item] : arrived.items) {
        before.items[id] = item;
    }
    for (const auto& [path, id] : arrived.byPath) {
        before.byPath[path] = id;
    }
}

template <typename Execute, typename Check>
void forEachFaultedTree(const char* engine, Execute execute, Check check) {
    for (const std::uint64_t seed : seedsToRun()) {
        TempTree temp;
        std::error_code ec;
        const Path base = std::filesystem::weakly_canonical(temp.work(), ec) / "t";
        std::filesystem::create_directory(base);
        EngineRun run;
        run.faulted = true;
        const DataHome dataHome = prepareRun(run, temp, base, seed);

        Inventory arrived;
        Interference interference(run, arrived);
        FaultyFileSystem fs;
        planFaults(seed, run, fs, interference);
        const auto result = execute(run, fs);
        addArrivals(run.before, arrived);

        collectRun(run, base);
        check(run, result);
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << engine << " failed under faults on seed " << seed
                          << "; replay with NUVATO_SEED=" << seed;
            return;
        }
    }
}

TEST(DataSafetyUnderFaults, ScanOrganize) {
    forEachFaultedTree(
        "Scan & Organize",
        [](const EngineRun& run, FileSystem& fs) {
            return executeLightningScanAndOrganize(run.tree.roots, run.workers, idleThreshold,
                                                   largeThreshold, fs);
        },
        checkScanOrganize);
}

TEST(DataSafetyUnderFaults, Group) {
    forEachFaultedTree(
        "Group",
        [](const EngineRun& run, FileSystem& fs) {
            return executeIntelligentGrouping(run.tree.roots, run.workers, fs);
        },
        checkGroup);
}

TEST(DataSafetyUnderFaults, DeleteDuplicates) {
    forEachFaultedTree(
        "Delete Duplicates",
        [](const EngineRun& run, FileSystem& fs) {
            return executeFastDeleteDuplicates(run.tree.roots, run.workers, fs);
        },
        checkDeleteDuplicates);
}

TEST(DataSafetyUnderFaults, Merge) {
    forEachFaultedTree(
        "Merge",
        [](const EngineRun& run, FileSystem& fs) {
            return executeMergeComprehensive(run.tree.roots, run.workers, fs);
        },
        checkMerge);
}

TEST(DataSafetyUnderFaults, LatestBills) {
    forEachFaultedTree(
        "Latest Bills",
        [](const EngineRun& run, FileSystem& fs) {
            return executeLatestBillsEngine(run.tree.roots, run.workers, fs);
        },
        checkLatestBills);
}

// Found by the property test's reasoning: with a folder and two of its sub-folders chosen, the
// folder stage compares K with D and, one level down, K/S with D/S. Keeping K (newer) but D/S
// (newer) must not trash both D and K/S, the only two copies of S.
TEST(DataSafetyCases, MergeWithNestedRootsKeepsACopyOfEveryFolder) {
    TempTree tree;
    tree.file("R/K/S/f.txt", "only these bytes", test::fixtureTime(0));
    tree.file("R/D/S/f.txt", "only these bytes", test::fixtureTime(0));
    tree.setModified("R/K/S", test::fixtureTime(10));
    tree.setModified("R/D/S", test::fixtureTime(20));
    tree.setModified("R/K", test::fixtureTime(200));
    tree.setModified("R/D", test::fixtureTime(100));
    const Inventory before = test::takeInventory(tree.work());

    executeMergeComprehensive({tree.path("R"), tree.path("R/K"), tree.path("R/D")}, 2);

    const Inventory after = test::takeInventory(tree.work());
    test::expectNothingLost(before, after, test::takeInventory(tree.trash() / "files"));
    EXPECT_TRUE(tree.exists("R/K/S/f.txt") || tree.exists("R/D/S/f.txt"))
        << "both copies went to the Trash";
}

// The same with the build stage: the newest build lies in a chosen sub-folder of a folder that
// the folder stage finds equal to another. The folder stays, and so does the build, the only one
// of the chosen builds left of its application.
TEST(DataSafetyCases, MergeNeverTrashesTheKeptBuildAlongWithAFolder) {
    TempTree tree;
    const std::string plist = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                              "<key>CFBundleIdentifier</key><string>com.example.tool</string>"
                              "<key>CFBundleVersion</key><string>%</string></dict></plist>";
    const auto withVersion = [&](const std::string& version) {
        std::string text = plist;
        return text.replace(text.find('%'), 1, version);
    };
    tree.file("R/Tool.app/Contents/Info.plist", withVersion("99"));
    tree.file("R/F/G/Tool.app/Contents/Info.plist", withVersion("120"));
    tree.file("R/E/G/Tool.app/Contents/Info.plist", withVersion("120"));
    tree.file("R/F/x.txt", "same", test::fixtureTime(0));
    tree.file("R/E/x.txt", "same", test::fixtureTime(0));
    tree.setModified("R/F", test::fixtureTime(100));
    tree.setModified("R/E", test::fixtureTime(200));

    const ComprehensiveMergeResult result =
        executeMergeComprehensive({tree.path("R"), tree.path("R/F/G")}, 2);

    EXPECT_EQ(result.appBuildsRemoved, 1);
    EXPECT_FALSE(tree.exists("R/Tool.app"));
    EXPECT_TRUE(tree.exists("R/F/G/Tool.app/Contents/Info.plist"));
    EXPECT_EQ(result.duplicateFoldersTrashed, 0);
}

// Found by the property test: a link named like a bundle, pointing at a bundle, is no build of
// its own. Taken for one, it could be "newer" than the very bundle it points to and send that,
// the only real build, to the Trash.
TEST(DataSafetyCases, MergeNeverTakesALinkToABundleForABuild) {
    TempTree tree;
    tree.file("R/Tool.app/Contents/Info.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
              "<string>com.example.tool</string></dict></plist>");
    tree.setModified("R/Tool.app", test::fixtureTime(10));
    tree.symlink("R/Tool link.app", tree.path("R/Tool.app"));
    tree.setModified("R/Tool link.app", test::fixtureTime(20));

    const ComprehensiveMergeResult result = executeMergeComprehensive({tree.path("R")}, 2);

    EXPECT_EQ(result.appBuildsRemoved, 0);
    EXPECT_EQ(result.spaceReclaimed, 0);
    EXPECT_TRUE(tree.exists("R/Tool.app/Contents/Info.plist"));
    EXPECT_TRUE(tree.trashedNames().empty());
}

} // namespace
} // namespace nuvato

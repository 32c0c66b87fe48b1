// SPDX-License-Identifier: GPL-3.0-or-later
// Merge runs three stages, largest items first, so that each later stage no longer sees what an
// earlier one moved away:
//   application builds  bundles directly in the roots, by identifier and version;
//   folders             top-level folders, by a fingerprint of everything below them that would go
//                       along (hidden items and package insides too), each entry with its type;
//   files               the Delete Duplicates engine on the same roots.
// The first two work one item after the other on this task; only the file stage uses a pool.

#include "core/merge.h"

#include "core/app_builds.h"
#include "core/engine_intake.h"
#include "core/fast_duplicates.h"
#include "core/folder_fingerprint.h"
#include "core/platform/trash_matcher.h"
#include "core/reference_keep.h"
#include "core/removal_check.h"
#include "core/root_walk.h"
#include "core/shown_paths.h"

#include <algorithm>
#include <map>
#include <set>

namespace nuvato {
namespace {

// Warnings about items, with the failures that name them.
struct Problems {
    std::int64_t warningCount = 0;
    std::int64_t unreadableItems = 0;
    std::vector<ItemFailure> failures;

    void add(const Path& path, std::string action, std::error_code reason) {
        ++warningCount;
        failures.push_back(ItemFailure{path, std::move(action), reason});
    }
    void addUnreadable(const Path& path, std::string action, std::error_code reason) {
        ++unreadableItems;
        add(path, std::move(action), reason);
    }
};

using FingerprintGroups = std::map<std::string, std::vector<FolderMeta>>;

struct FolderWalkOutput {
    std::int64_t foldersExamined = 0;
    // Fingerprint groups; members in the order they were made.
    FingerprintGroups groups;
    Problems problems;
};

struct FolderDecisionOutput {
    std::int64_t duplicateFoldersFound = 0;
    std::int64_t duplicateFoldersTrashed = 0;
    std::int64_t reclaimedBytes = 0;
    Problems problems;
};

bool isExaminedFolder(const WalkEntry& child) {
    if (!child.values || !child.values->isDirectory.value_or(false)) {
        return false;
    }
    return !isApplicationBundle(child) && !isOutputFolderName(child.path.filename().native());
}

// A folder holding nothing but folders has nothing of its own to compare: it is never merged.
bool holdsMoreThanFolders(const std::vector<FolderFileEntry>& entries) {
    return std::any_of(entries.begin(), entries.end(),
                       [](const FolderFileEntry& e) { return e.type != ItemType::directory; });
}

// Whether anything below the folder, hidden or inside a package, is excluded from the run.
bool holdsExcludedItem(const Path& folder, FolderRoleMatcher& roles, FileSystem& fs) {
    if (!roles.hasExclusions()) {
        return false;
    }
    WalkOptions everything;
    everything.skipHidden = false;
    everything.skipPackageDescendants = false;
    std::error_code ec;
    const std::unique_ptr<DirectoryWalk> walk = fs.walk(folder, everything, ec);
    if (!walk) {
        return true;
    }
    while (std::optional<WalkEntry> entry = walk->next()) {
        if (!roles.admitsWalkEntry(*entry)) {
            return true;
        }
    }
    return false;
}

// A folder whose contents cannot all be read is not compared, and the user hears of it: an
// unread part could be the only difference.
void examineFolder(const WalkEntry& child, const TrashMatcher& neverWalked,
                   FolderRoleMatcher& roles, FileSystem& fs, ProgressSink* sink,
                   FolderWalkOutput& out) {
    std::error_code why;
    auto contents = collectFolderContents(child.path, fs, &why, &neverWalked);
    if (!contents) {
        out.problems.addUnreadable(child.path, "listing", why);
        return;
    }
    if (contents->holdsNeverWalked) {
        return; // the user's Trash, or the undo journals, would go along
    }
    if (!contents->complete) {
        out.problems.addUnreadable(contents->problemPath, "listing", contents->problem);
        return;
    }
    if (!holdsMoreThanFolders(contents->entries)) {
        return;
    }
    const std::int64_t freed = bytesFreedWithFolder(contents->entries);
    UnreadableEntry unreadable;
    auto fingerprint = folderFingerprint(std::move(contents->entries), fs, sink,
                                         FingerprintDepth::contents, &unreadable);
    if (!fingerprint) {
        out.problems.addUnreadable(unreadable.path.empty() ? child.path : unreadable.path,
                                   "reading", unreadable.reason);
        return;
    }
    out.groups[*fingerprint].push_back(
        FolderMeta{child.path, *fingerprint, child.values->contentModified.value_or(distantPast()),
                   freed, child.values->id, roles.isInReferenceFolder(child)});
}

FolderWalkOutput fingerprintTopLevelFolders(const OperationRoots& roots, FolderRoleMatcher& roles,
                                            FileSystem& fs, ProgressSink* sink) {
    FolderWalkOutput out;
    // The file stage reports the roots it cannot walk.
    EngineProblems unreported;
    // One folder reached through two roots is one folder: it must never be its own duplicate.
    RootWalk walk(fs, unreported, RootReports::quiet, &roles);
    const TrashMatcher neverWalked;
    walk.listChildren(roots.paths(), [&](const WalkEntry& child) {
        if (!isExaminedFolder(child)) {
            return;
        }
        ++out.foldersExamined;
        // Trashed as a duplicate, it would take the excluded item along.
        if (holdsExcludedItem(child.path, roles, fs)) {
            return;
        }
        examineFolder(child, neverWalked, roles, fs, sink, out);
    });
    return out;
}

// The folders that hold `folder`, up to "/", by identity: a spelling through a link or ".." makes
// no difference.
void addHolders(const Path& folder, FileSystem& fs, std::set<FileId>& holders) {
    Path up = folder;
    for (;;) {
        up /= "..";
        ItemStatus status;
        if (fs.status(up, status) || !holders.insert(status.id).second) {
            return;
        }
    }
}

// Whether the folder is still the one fingerprinted: the same item, holding the same. Unchanged
// files' digests come from the cache, so little is read again.
bool stillAsCompared(const FolderMeta& folder, FileSystem& fs) {
    ItemStatus status;
    if (fs.status(folder.url, status) || status.type != ItemType::directory ||
        (folder.id && status.id != *folder.id)) {
        return false;
    }
    auto contents = collectFolderContents(folder.url, fs);
    if (!contents || !contents->complete || !holdsMoreThanFolders(contents->entries)) {
        return false;
    }
    const auto fingerprint = folderFingerprint(std::move(contents->entries), fs);
    return fingerprint && *fingerprint == folder.fingerprint;
}

// A set of equal folders in keep order: the first `stays` are kept (the folders in reference
// folders, or else the first), the others may go.
struct FolderGroup {
    std::vector<FolderMeta> members;
    std::size_t stays = 1;
};

// Stage 1 of the decision: every group of two or more in keep order, the kept folders first; a
// group made only of folders in reference folders is left alone.
// NOLINTNEXTLINE(performance-unnecessary-value-param): the members are sorted in place
std::vector<FolderGroup> duplicateGroups(FingerprintGroups groups) {
    std::vector<FolderGroup> sorted;
    for (auto& [fingerprint, members] : groups) {
        if (members.size() < 2) {
            continue;
        }
        std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
            return keepsBefore(a.modified, a.url.native(), b.modified, b.url.native());
        });
        const std::size_t stays =
            keepReferencesFirst(members, [](const FolderMeta& m) { return m.inReference; });
        if (stays == members.size()) {
            continue;
        }
        sorted.push_back(FolderGroup{std::move(members), stays});
    }
    return sorted;
}

// Stage 2: with a folder and its sub-folders chosen, a duplicate may hold the folder another group
// keeps, or the build the first stage kept; trashing it would take that along, perhaps the last
// copy. The folders that hold something kept.
std::set<FileId> holdersOfKept(const std::vector<FolderGroup>& groups,
                               const std::vector<Path>& keptBuilds, FileSystem& fs) {
    std::set<FileId> holders;
    for (const Path& build : keptBuilds) {
        addHolders(build, fs, holders);
    }
    for (const FolderGroup& group : groups) {
        for (std::size_t i = 0; i < group.stays; ++i) {
            addHolders(group.members[i].url, fs, holders);
        }
    }
    return holders;
}

// A duplicate that is to go, with the folder kept for it and the folders that hold it.
struct Leaving {
    const FolderMeta* kept;
    const FolderMeta* member;
    std::set<FileId> holders;
};

// Stage 3: the duplicates that may go, in group and keep order; a folder holding a reference
// folder stays.
std::vector<Leaving> leavingFolders(const std::vector<FolderGroup>& groups,
                                    const std::set<FileId>& holdsKept, FolderRoleMatcher& roles,
                                    FileSystem& fs, std::set<FileId>& leavingIds) {
    std::vector<Leaving> leaving;
    for (const FolderGroup& group : groups) {
        const std::vector<FolderMeta>& members = group.members;
        for (std::size_t i = group.stays; i < members.size(); ++i) {
            ItemStatus status;
            const bool known = !fs.status(members[i].url, status);
            if ((known && holdsKept.contains(status.id)) ||
                roles.holdsReferenceFolder(members[i].url)) {
                continue;
            }
            Leaving next{&members.front(), &members[i], {}};
            addHolders(members[i].url, fs, next.holders);
            if (known) {
                leavingIds.insert(status.id);
            }
            leaving.push_back(std::move(next));
        }
    }
    return leaving;
}

// Stage 4: every folder that is to go, and every folder kept for them, is checked once more
// before the first move, so that the moves of this stage (a duplicate taken from inside a kept
// folder) are not mistaken for changes.
std::map<const FolderMeta*, bool> checkAgain(const std::vector<Leaving>& leaving, FileSystem& fs) {
    std::map<const FolderMeta*, bool> unchanged;
    for (const Leaving& item : leaving) {
        for (const FolderMeta* folder : {item.kept, item.member}) {
            if (!unchanged.contains(folder)) {
                unchanged[folder] = stillAsCompared(*folder, fs);
            }
        }
    }
    return unchanged;
}

// Stage 5: the moves. A duplicate inside another duplicate goes along with it; moving it first
// would count its bytes twice, moving it after would fail.
void moveLeavingToTrash(const std::vector<Leaving>& leaving, const std::set<FileId>& leavingIds,
                        std::map<const FolderMeta*, bool>& unchanged,
                        const std::vector<Path>& roots, FileSystem& fs, FolderDecisionOutput& out) {
    std::set<const FolderMeta*> keptChanged;
    std::set<const FolderMeta*> announced;
    for (const Leaving& item : leaving) {
        const bool insideAnother =
            std::any_of(item.holders.begin(), item.holders.end(),
                        [&](const FileId& id) { return leavingIds.contains(id); });
        if (insideAnother || keptChanged.contains(item.kept)) {
            continue;
        }
        // A kept folder that changed proves nothing for its group; a duplicate that changed is
        // no longer a duplicate.
        if (!unchanged[item.kept]) {
            out.problems.add(item.kept->url, "comparing", RemovalRefusal::keptItemChanged);
            keptChanged.insert(item.kept);
            continue;
        }
        if (!unchanged[item.member]) {
            out.problems.add(item.member->url, "moving to the Trash", RemovalRefusal::itemChanged);
            continue;
        }
        if (item.kept->id && item.member->id && *item.kept->id == *item.member->id) {
            out.problems.add(item.member->url, "moving to the Trash",
                             RemovalRefusal::keptIsSameItem);
            continue;
        }
        const StepNote note{.reason =
                                "duplicate folder of " + shownBelowRoot(item.kept->url, roots),
                            .group = item.kept->fingerprint,
                            .keptItem = item.kept->url};
        if (announced.insert(item.kept).second) {
            fs.keepItem(item.kept->url, note);
        }
        if (const std::error_code ec = fs.trashItem(item.member->url, note)) {
            out.problems.add(item.member->url, "moving to the Trash", ec);
            continue;
        }
        ++out.duplicateFoldersTrashed;
        out.reclaimedBytes += item.member->size;
    }
}

FolderDecisionOutput trashDuplicateFolders(FingerprintGroups groups,
                                           const std::vector<Path>& keptBuilds,
                                           FolderRoleMatcher& roles, const std::vector<Path>& roots,
                                           FileSystem& fs) {
    FolderDecisionOutput out;
    const std::vector<FolderGroup> sorted = duplicateGroups(std::move(groups));
    for (const FolderGroup& group : sorted) {
        out.duplicateFoldersFound += static_cast<std::int64_t>(group.members.size());
    }
    const std::set<FileId> holdsKept = holdersOfKept(sorted, keptBuilds, fs);
    std::set<FileId> leavingIds;
    const std::vector<Leaving> leaving = leavingFolders(sorted, holdsKept, roles, fs, leavingIds);
    std::map<const FolderMeta*, bool> unchanged = checkAgain(leaving, fs);
    moveLeavingToTrash(leaving, leavingIds, unchanged, roots, fs, out);
    return out;
}

} // namespace

ComprehensiveMergeResult executeMergeComprehensive(const std::vector<Path>& roots,
                                                   std::int64_t workers, FileSystem& fs,
                                                   ProgressSink* sink) {
    return executeMergeComprehensive(OperationRoots::allNormal(roots), workers, fs, sink);
}

ComprehensiveMergeResult executeMergeComprehensive(const OperationRoots& roots,
                                                   std::int64_t workers, FileSystem& fs,
                                                   ProgressSink* sink) {
    AppBuildsOutcome builds = removeSupersededBuilds(roots, fs, sink);

    enterStage(sink, ProgressStage::folders);
    FolderRoleMatcher roles(roots, fs);
    FolderWalkOutput folders = fingerprintTopLevelFolders(roots, roles, fs, sink);
    FolderDecisionOutput folderMoves = trashDuplicateFolders(
        std::move(folders.groups), builds.keptBuilds, roles, roots.paths(), fs);

    enterStage(sink, ProgressStage::files);
    FastDuplicateResult files = executeFastDeleteDuplicatesAsStage(roots, workers, fs, sink);

    ComprehensiveMergeResult result;
    result.filesExamined = files.filesExamined;
    result.foldersExamined = folders.foldersExamined;
    result.bytesScanned = files.bytesScanned;
    result.duplicateFilesFound = files.duplicatesFound;
    result.duplicateFilesTrashed = files.duplicatesTrashed;
    result.duplicateFoldersFound = folderMoves.duplicateFoldersFound;
    result.duplicateFoldersTrashed = folderMoves.duplicateFoldersTrashed;
    result.appBuildsRemoved = builds.appBuildsRemoved;
    result.spaceReclaimed =
        builds.reclaimedBytes + folderMoves.reclaimedBytes + files.reclaimedBytes;
    result.warningCount = builds.warningCount + folders.problems.warningCount +
                          folderMoves.problems.warningCount + files.warningCount;
    result.unreadableItems = folders.problems.unreadableItems + files.unreadableItems;
    for (std::vector<ItemFailure>* failures : {&builds.failures, &folders.problems.failures,
                                               &folderMoves.problems.failures, &files.failures}) {
        result.failures.insert(result.failures.end(), std::make_move_iterator(failures->begin()),
                               std::make_move_iterator(failures->end()));
    }
    return result;
}

} // namespace nuvato

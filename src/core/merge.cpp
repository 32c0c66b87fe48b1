// Merge runs three stages, largest items first, so that each later stage no longer sees what an
// earlier one moved away:
//   application builds  bundles directly in the roots, by identifier and version;
//   folders             top-level folders, by a fingerprint of their relative paths and contents;
//   files               the Delete Duplicates engine on the same roots.
// The first two work one item after the other on this task; only the file stage uses a pool.

#include "core/merge.h"

#include "core/app_builds.h"
#include "core/engine_intake.h"
#include "core/fast_duplicates.h"
#include "core/folder_fingerprint.h"
#include "core/root_walk.h"

#include <algorithm>
#include <map>
#include <set>

namespace nuvato {
namespace {

struct FolderWalkOutput {
    std::int64_t foldersExamined = 0;
    // Fingerprint groups; members in the order they were made.
    std::map<std::string, std::vector<FolderMeta>> groups;
};

struct FolderDecisionOutput {
    std::int64_t duplicateFoldersFound = 0;
    std::int64_t duplicateFoldersTrashed = 0;
    std::int64_t reclaimedBytes = 0;
    std::int64_t warningCount = 0;
};

bool isExaminedFolder(const WalkEntry& child) {
    if (!child.values || !child.values->isDirectory.value_or(false)) {
        return false;
    }
    return !isApplicationBundle(child) && !isOutputFolderName(child.path.filename().native());
}

// Problems in this stage are passed over without a warning: a folder that cannot be read whole
// is simply not a candidate, and the file stage reports the roots it cannot walk.
FolderWalkOutput fingerprintTopLevelFolders(const std::vector<Path>& roots, FileSystem& fs,
                                            ProgressSink* sink) {
    FolderWalkOutput out;
    EngineProblems unreported;
    // One folder reached through two roots is one folder: it must never be its own duplicate.
    RootWalk walk(fs, unreported, RootReports::quiet);
    walk.listChildren(roots, [&](const WalkEntry& child) {
        if (!isExaminedFolder(child)) {
            return;
        }
        ++out.foldersExamined;
        auto contents = collectFolderContents(child.path, fs);
        if (!contents || !contents->complete || contents->entries.empty()) {
            return;
        }
        std::int64_t total = 0;
        for (const FolderFileEntry& entry : contents->entries) {
            total += entry.size;
        }
        auto fingerprint = folderFingerprint(std::move(contents->entries), fs, sink);
        if (!fingerprint) {
            return;
        }
        out.groups[*fingerprint].push_back(
            FolderMeta{child.path, *fingerprint,
                       child.values->contentModified.value_or(distantPast()), total});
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

// Whether the folder still holds what was fingerprinted: another program may have added, removed
// or changed a file since. Unchanged files' digests come from the cache, so little is read again.
bool stillAsCompared(const FolderMeta& folder, FileSystem& fs) {
    auto contents = collectFolderContents(folder.url, fs);
    if (!contents || !contents->complete || contents->entries.empty()) {
        return false;
    }
    const auto fingerprint = folderFingerprint(std::move(contents->entries), fs);
    return fingerprint && *fingerprint == folder.fingerprint;
}

FolderDecisionOutput trashDuplicateFolders(std::map<std::string, std::vector<FolderMeta>> groups,
                                           const std::vector<Path>& keptBuilds, FileSystem& fs) {
    FolderDecisionOutput out;
    // With a folder and its sub-folders chosen, a duplicate may hold the folder another group
    // keeps, or the build the first stage kept; trashing it would take that along, perhaps the
    // last copy. Such a duplicate stays.
    std::set<FileId> holdsKept;
    for (const Path& build : keptBuilds) {
        addHolders(build, fs, holdsKept);
    }
    for (auto& [fingerprint, members] : groups) {
        if (members.size() < 2) {
            continue;
        }
        std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
            return keepsBefore(a.modified, a.url.native(), b.modified, b.url.native());
        });
        addHolders(members.front().url, fs, holdsKept);
    }
    // A duplicate inside another duplicate goes along with it; moving it first would count its
    // bytes twice, moving it after would fail.
    struct Leaving {
        const FolderMeta* kept;
        const FolderMeta* member;
        std::set<FileId> holders;
    };
    std::vector<Leaving> leaving;
    std::set<FileId> leavingIds;
    for (auto& [fingerprint, members] : groups) {
        if (members.size() < 2) {
            continue;
        }
        out.duplicateFoldersFound += static_cast<std::int64_t>(members.size());
        for (std::size_t i = 1; i < members.size(); ++i) {
            ItemStatus status;
            const bool known = !fs.status(members[i].url, status);
            if (known && holdsKept.contains(status.id)) {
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
    // Every folder that is to go, and every folder kept for them, is checked once more before the
    // first move, so that the moves of this stage (a duplicate taken from inside a kept folder)
    // are not mistaken for changes.
    std::map<const FolderMeta*, bool> unchanged;
    for (const Leaving& item : leaving) {
        for (const FolderMeta* folder : {item.kept, item.member}) {
            if (!unchanged.contains(folder)) {
                unchanged[folder] = stillAsCompared(*folder, fs);
            }
        }
    }
    std::set<const FolderMeta*> keptChanged;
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
            ++out.warningCount;
            keptChanged.insert(item.kept);
            continue;
        }
        if (!unchanged[item.member]) {
            ++out.warningCount;
            continue;
        }
        if (fs.trashItem(item.member->url)) {
            ++out.warningCount;
            continue;
        }
        ++out.duplicateFoldersTrashed;
        out.reclaimedBytes += item.member->size;
    }
    return out;
}

} // namespace

ComprehensiveMergeResult executeMergeComprehensive(const std::vector<Path>& roots,
                                                   std::int64_t workers, FileSystem& fs,
                                                   ProgressSink* sink) {
    const AppBuildsOutcome builds = removeSupersededBuilds(roots, fs, sink);

    enterStage(sink, ProgressStage::folders);
    FolderWalkOutput folders = fingerprintTopLevelFolders(roots, fs, sink);
    const FolderDecisionOutput folderMoves =
        trashDuplicateFolders(std::move(folders.groups), builds.keptBuilds, fs);

    enterStage(sink, ProgressStage::files);
    const FastDuplicateResult files = executeFastDeleteDuplicatesAsStage(roots, workers, fs, sink);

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
    result.warningCount = builds.warningCount + folderMoves.warningCount + files.warningCount;
    return result;
}

} // namespace nuvato

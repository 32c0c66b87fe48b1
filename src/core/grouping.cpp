#include "core/grouping.h"

#include "core/category.h"
#include "core/group_rules.h"
#include "core/safe_placement.h"
#include "core/scan_organize.h"

#include <unordered_map>
#include <unordered_set>

namespace nuvato {
namespace {

constexpr std::size_t previewLimit = 100;

std::string familyKey(const GroupCandidate& candidate) {
    return candidate.type + "/" + candidate.family;
}

// The candidates of one root, in listing order, with the number of members of each family key.
struct RootCandidates {
    std::vector<GroupCandidate> candidates;
    std::unordered_map<std::string, std::int64_t> familyCounts;
};

RootCandidates collectCandidates(const Path& root, const std::vector<std::string>& names,
                                 FileSystem& fs, ProgressSink* sink, GroupResult& result) {
    RootCandidates collected;
    for (const std::string& name : names) {
        if (!isKeptLooseName(name)) {
            continue;
        }
        Path source = root / name;
        ItemStatus status;
        if (fs.status(source, status)) {
            ++result.warningCount;
            continue;
        }
        if (status.type != ItemType::regular && !name.ends_with(".app")) {
            continue; // sub-folders, links and special files stay where they are
        }
        GroupCandidate candidate{.name = name,
                                 .sourceURL = std::move(source),
                                 .type = groupType(name),
                                 .family = normalizeFamilyStem(name),
                                 .size = status.size,
                                 .modified = wholeSeconds(status.modified),
                                 .isDir = status.type == ItemType::directory};
        ++collected.familyCounts[familyKey(candidate)];
        ++result.totalFiles;
        result.totalBytes += candidate.size;
        addItemsExamined(sink, 1);
        collected.candidates.push_back(std::move(candidate));
    }
    return collected;
}

void groupRoot(const Path& root, FileSystem& fs, ProgressSink* sink, GroupResult& result) {
    if (!lightningSafeRoot(root)) {
        ++result.warningCount;
        return;
    }
    ++result.foldersExamined;

    std::vector<std::string> names;
    if (fs.listNames(root, names)) {
        ++result.warningCount;
        return;
    }
    const RootCandidates collected = collectCandidates(root, names, fs, sink, result);

    const Path organized = root / organizedFolderName;
    std::unordered_set<std::string> familyFolders;
    for (const GroupCandidate& candidate : collected.candidates) {
        std::string key = familyKey(candidate);
        Path folder = organized / candidate.type;
        if (collected.familyCounts.at(key) >= 2) {
            folder /= candidate.family;
            familyFolders.insert(std::move(key));
        }
        (void)fs.createFolder(folder); // a folder that cannot be made shows as a failed move
        const Path destination = lightningUniqueDestination(candidate.name, folder, fs);
        if (fs.moveItem(candidate.sourceURL, destination)) {
            ++result.warningCount;
            continue;
        }
        ++result.movedCount;
        if (result.preview.size() < previewLimit) {
            result.preview.emplace_back(destination, candidate.size, candidate.modified,
                                        lightningCategory(candidate.name), std::nullopt,
                                        candidate.isDir);
        }
    }
    // A family counts once it has two members, whether or not its folder and moves worked out.
    result.groupsCreated += static_cast<std::int64_t>(familyFolders.size());
}

} // namespace

GroupResult executeIntelligentGrouping(const std::vector<Path>& roots, std::int64_t /*workers*/,
                                       FileSystem& fs, ProgressSink* sink) {
    enterStage(sink, ProgressStage::organizing);
    GroupResult result;
    for (const Path& root : roots) {
        groupRoot(standardizedPath(root), fs, sink, result);
    }
    return result;
}

} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
// Group works root by root, one item after the other, in four stages:
//   admit    the root is a safe place, a folder outside every Trash, and not met before;
//   collect  its loose entries (regular files and application bundles) with their type and
//            name family, and how many entries share each family key;
//   place    each entry's folder: its type folder, or its family folder below that where the
//            family has two or more members in this root;
//   move     into that folder under a name that replaces nothing.
// Families are counted over the whole root before the first move, so that the first member of a
// family already goes where the later ones will.

#include "core/grouping.h"

#include "core/category.h"
#include "core/engine_intake.h"
#include "core/group_rules.h"
#include "core/root_walk.h"
#include "core/safe_placement.h"

#include <map>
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
                                 FolderRoleMatcher& roles, FileSystem& fs, ProgressSink* sink,
                                 GroupResult& result, EngineProblems& problems) {
    RootCandidates collected;
    for (const std::string& name : names) {
        if (!isKeptLooseName(name)) {
            continue;
        }
        Path source = root / name;
        ItemStatus status;
        if (const std::error_code ec = fs.status(source, status)) {
            problems.add(source, "reading", ec);
            continue;
        }
        // Excluded, a reference, or holding one: not this operation's to move, nor to count.
        if (!roles.admitsItem(source, status.id) || roles.isReferenceProtected(source)) {
            continue;
        }
        if (status.type != ItemType::regular && !isApplicationBundle(name, status.type)) {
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

// "Photos / Report" for a family folder, "Photos" for a type folder: why an entry goes there.
std::string placementReason(const GroupCandidate& candidate, bool inFamilyFolder) {
    return inFamilyFolder ? candidate.type + " / " + candidate.family : candidate.type;
}

void groupRoot(const Path& root, FolderRoleMatcher& roles, FileSystem& fs, ProgressSink* sink,
               GroupResult& result, EngineProblems& problems) {
    std::vector<std::string> names;
    if (const std::error_code ec = fs.listNames(root, names)) {
        problems.add(root, "listing", ec);
        return;
    }
    const RootCandidates collected =
        collectCandidates(root, names, roles, fs, sink, result, problems);

    // Place: every folder this root needs, opened once before the first move. A link or another
    // item in the place of one, which could send the moves anywhere, keeps the whole root as it
    // is; a folder that cannot be made for another reason fails the moves into it.
    struct Placement {
        std::unique_ptr<PlacementFolder> folder;
        std::error_code error;
        StepNote note;
    };
    std::map<Path, Placement> placements;
    std::vector<Placement*> placementOf;
    std::unordered_set<std::string> familyFolders;
    bool refused = false;
    for (const GroupCandidate& candidate : collected.candidates) {
        std::string key = familyKey(candidate);
        Path relative = Path(organizedFolderName) / candidate.type;
        const bool inFamilyFolder = collected.familyCounts.at(key) >= 2;
        if (inFamilyFolder) {
            relative /= candidate.family;
            familyFolders.insert(std::move(key));
        }
        auto [found, added] = placements.try_emplace(relative);
        Placement& placement = found->second;
        if (added && !refused) {
            placement.note = StepNote{.reason = placementReason(candidate, inFamilyFolder),
                                      .group = relative.native(),
                                      .keptItem = {}};
            // A folder in a reference folder is neither made nor filled.
            if (roles.isInReferenceFolder(root / relative)) {
                placement.error = RoleRefusal::insideReference;
            } else {
                placement.folder =
                    fs.openPlacementFolder(root, relative, placement.note, placement.error);
            }
            if (isPlacementRefusal(placement.error)) {
                problems.add(root / relative, "opening", placement.error);
                refused = true;
            }
        }
        placementOf.push_back(&placement);
    }

    // Move, in listing order.
    for (std::size_t i = 0; i < collected.candidates.size() && !refused; ++i) {
        const GroupCandidate& candidate = collected.candidates[i];
        Placement& placement = *placementOf[i];
        if (!placement.folder) {
            problems.add(candidate.sourceURL, "moving", placement.error);
            continue;
        }
        const Path destination =
            lightningUniqueDestination(candidate.name, placement.folder->path(), fs);
        const std::error_code ec = fs.moveItemInto(candidate.sourceURL, *placement.folder,
                                                   destination.filename().native(), placement.note);
        if (isPlacementRefusal(ec)) {
            problems.add(placement.folder->path(), "moving into", ec);
            refused = true;
            continue;
        }
        if (ec) {
            problems.add(candidate.sourceURL, "moving", ec);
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

GroupResult executeIntelligentGrouping(const std::vector<Path>& roots, std::int64_t workers,
                                       FileSystem& fs, ProgressSink* sink) {
    return executeIntelligentGrouping(OperationRoots::allNormal(roots), workers, fs, sink);
}

GroupResult executeIntelligentGrouping(const OperationRoots& roots, std::int64_t /*workers*/,
                                       FileSystem& fs, ProgressSink* sink) {
    enterStage(sink, ProgressStage::organizing);
    GroupResult result;
    EngineProblems problems;
    FolderRoleMatcher roles(roots, fs);
    RootWalk intake(fs, problems, RootReports::counted, &roles);
    for (const ChosenFolder& chosen : roots.folders) {
        // A reference folder, or a folder inside one, is never organized.
        if (chosen.role == FolderRole::reference ||
            roles.leadsIntoReference(standardizedPath(chosen.path))) {
            continue;
        }
        if (const std::optional<Path> root = intake.admit(chosen.path)) {
            groupRoot(*root, roles, fs, sink, result, problems);
        }
    }
    result.foldersExamined = intake.rootsAdmitted();
    result.warningCount = problems.warningCount;
    result.failures = std::move(problems.failures);
    return result;
}

} // namespace nuvato

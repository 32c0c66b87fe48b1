// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/folder_roles.h"

#include "core/safe_placement.h"

#include <fnmatch.h>

namespace nuvato {
namespace {

// Deeper than any real folder chain; a chain that long is a loop of mounts and cannot be told.
constexpr std::size_t deepestChain = 4096;

// The folder a path names with links followed ("path/." resolves every component, the last one
// included), else the item itself: the identities a reference or an exclusion stands for.
std::vector<FileId> identitiesNamedBy(const Path& path, FileSystem& fs) {
    std::vector<FileId> ids;
    ItemStatus own;
    if (!fs.status(path, own)) {
        ids.push_back(own.id);
    }
    ItemStatus folder;
    if (!fs.status(path / ".", folder) && folder.type == ItemType::directory &&
        (ids.empty() || folder.id != ids.front())) {
        ids.push_back(folder.id);
    }
    return ids;
}

Path parentOf(const Path& item) {
    return item.has_parent_path() ? item.parent_path() : Path(".");
}

class RoleRefusalCategory final : public std::error_category {
public:
    [[nodiscard]] const char* name() const noexcept override { return "folder roles"; }
    [[nodiscard]] std::string message(int value) const override {
        switch (static_cast<RoleRefusal>(value)) {
        case RoleRefusal::insideReference:
            return "In a reference folder, which is never changed";
        }
        return "Folder role";
    }
};

} // namespace

const std::error_category& roleRefusalCategory() {
    static const RoleRefusalCategory category;
    return category;
}

OperationRoots OperationRoots::allNormal(const std::vector<Path>& roots) {
    OperationRoots operationRoots;
    for (const Path& root : roots) {
        operationRoots.folders.push_back({root, FolderRole::normal});
    }
    return operationRoots;
}

std::vector<Path> OperationRoots::paths() const {
    std::vector<Path> all;
    all.reserve(folders.size());
    for (const ChosenFolder& folder : folders) {
        all.push_back(folder.path);
    }
    return all;
}

std::vector<Path> OperationRoots::references() const {
    std::vector<Path> chosen;
    for (const ChosenFolder& folder : folders) {
        if (folder.role == FolderRole::reference) {
            chosen.push_back(folder.path);
        }
    }
    return chosen;
}

bool OperationRoots::hasReferences() const {
    for (const ChosenFolder& folder : folders) {
        if (folder.role == FolderRole::reference) {
            return true;
        }
    }
    return false;
}

bool isExcludedPathText(std::string_view exclusion) {
    return exclusion.find('/') != std::string_view::npos;
}

bool nameMatchesPattern(std::string_view name, std::string_view pattern) {
    const std::string nameText(name);
    const std::string patternText(pattern);
    return ::fnmatch(patternText.c_str(), nameText.c_str(), 0) == 0;
}

FolderRoleMatcher::FolderRoleMatcher(const OperationRoots& roots, FileSystem& fs) : fs_(fs) {
    for (const ChosenFolder& folder : roots.folders) {
        if (folder.role != FolderRole::reference) {
            continue;
        }
        // Only the folder itself: a link to a reference folder is not one, its target is.
        const Path path = standardizedPath(folder.path);
        ItemStatus resolved;
        if (!fs_.status(path / ".", resolved)) {
            referenceIds_.insert(resolved.id);
            addHolders(path);
        } else if (!fs_.status(path, resolved)) {
            referenceIds_.insert(resolved.id);
            if (ItemStatus parent; !fs_.status(path.parent_path() / ".", parent)) {
                holderIds_.insert(parent.id);
            }
            addHolders(path.parent_path());
        }
    }
    for (const std::string& exclusion : roots.excluded) {
        if (exclusion.empty()) {
            continue;
        }
        if (isExcludedPathText(exclusion)) {
            for (const FileId& id : identitiesNamedBy(standardizedPath(exclusion), fs_)) {
                excludedIds_.insert(id);
            }
        } else {
            patterns_.push_back(exclusion);
        }
    }
}

bool FolderRoleMatcher::isInReferenceFolder(const Path& item) {
    if (!hasReferences()) {
        return false;
    }
    // The folder cache speaks of folders with links followed; a link itself is never a
    // reference, so the item's own type decides first.
    ItemStatus own;
    const std::error_code ec = fs_.status(item, own);
    if (!ec) {
        if (own.type == ItemType::directory) {
            return folderInReference(item).value_or(true);
        }
        if (referenceIds_.contains(own.id)) {
            return true;
        }
    } else if (ec == std::errc::no_such_file_or_directory && item.has_parent_path() &&
               item.parent_path() != item) {
        // A place still to be made: where it would be made decides.
        return isInReferenceFolder(item.parent_path());
    }
    return folderInReference(parentOf(item)).value_or(true);
}

bool FolderRoleMatcher::isInReferenceFolder(const WalkEntry& entry) {
    if (!hasReferences()) {
        return false;
    }
    if (!entry.values || !entry.values->id) {
        return isInReferenceFolder(entry.path);
    }
    if (entry.values->isDirectory.value_or(false)) {
        return folderInReference(entry.path).value_or(true);
    }
    if (referenceIds_.contains(*entry.values->id)) {
        return true;
    }
    return folderInReference(parentOf(entry.path)).value_or(true);
}

bool FolderRoleMatcher::leadsIntoReference(const Path& root) {
    if (!hasReferences()) {
        return false;
    }
    ItemStatus folder;
    if (fs_.status(root / ".", folder)) {
        return false;
    }
    return folderInReference(root).value_or(true);
}

bool FolderRoleMatcher::holdsReferenceFolder(const Path& folder) {
    if (holderIds_.empty()) {
        return false;
    }
    ItemStatus own;
    return !fs_.status(folder, own) && own.type == ItemType::directory &&
           holderIds_.contains(own.id);
}

bool FolderRoleMatcher::isReferenceProtected(const Path& item) {
    return hasReferences() && (isInReferenceFolder(item) || holdsReferenceFolder(item));
}

// The folders above `folder` as the disk has them ("folder/..", "folder/../..", up to "/").
void FolderRoleMatcher::addHolders(const Path& folder) {
    std::string probe = folder.native();
    std::optional<FileId> previous;
    for (std::size_t depth = 0; depth < deepestChain; ++depth) {
        probe += "/..";
        ItemStatus status;
        if (fs_.status(probe, status) || previous == status.id) {
            return;
        }
        holderIds_.insert(status.id);
        previous = status.id;
    }
}

bool FolderRoleMatcher::admitsRoot(const Path& root) {
    if (excludedIds_.empty()) {
        return true;
    }
    ItemStatus own;
    if (!fs_.status(root, own) && excludedIds_.contains(own.id)) {
        return false;
    }
    // The folder itself with links followed, then every folder above it as the disk has them.
    std::string probe = root.native() + "/.";
    std::optional<FileId> previous;
    for (std::size_t depth = 0; depth < deepestChain; ++depth) {
        ItemStatus folder;
        if (fs_.status(probe, folder) || folder.type != ItemType::directory) {
            // A root that cannot be read is left to the engine, which counts it as its Part says.
            return true;
        }
        if (excludedIds_.contains(folder.id)) {
            return false;
        }
        if (previous == folder.id) {
            return true;
        }
        previous = folder.id;
        probe = (depth == 0 ? root.native() : probe) + "/..";
    }
    return true;
}

bool FolderRoleMatcher::admitsWalkEntry(const WalkEntry& entry) {
    if (!hasExclusions() && !hasReferences()) {
        return true;
    }
    const std::optional<FileId> id = entry.values ? entry.values->id : std::optional<FileId>{};
    if (!admitsItem(entry.path, id)) {
        return false;
    }
    if (hasReferences() && id && entry.values->isDirectory.value_or(false) &&
        !cachedFolder(entry.path.native())) {
        bool inReference = referenceIds_.contains(*id);
        if (!inReference) {
            const std::optional<bool> above = folderInReference(parentOf(entry.path));
            if (!above) {
                return true; // asked again, from the disk, whenever it matters
            }
            inReference = *above;
        }
        remember(entry.path.native(), id, inReference);
    }
    return true;
}

bool FolderRoleMatcher::admitsItem(const Path& item, std::optional<FileId> id) {
    if (nameExcluded(item.filename().native())) {
        return false;
    }
    if (excludedIds_.empty()) {
        return true;
    }
    if (!id) {
        ItemStatus own;
        if (fs_.status(item, own)) {
            return true;
        }
        id = own.id;
    }
    return !excludedIds_.contains(*id);
}

std::optional<bool> FolderRoleMatcher::folderInReference(const Path& folder) {
    if (const auto known = cachedFolder(folder.native())) {
        return known;
    }
    return climb(folder);
}

// Up the folder chain as the disk has it: "folder/." is the folder itself with links followed, and
// each "/.." after it its parent, so a link into the middle of a reference folder still arrives
// at the reference. Stops at the first folder whose answer is known, or at "/".
std::optional<bool> FolderRoleMatcher::climb(const Path& folder) {
    std::vector<FileId> chain;
    std::string probe = folder.native() + "/.";
    std::optional<bool> answer;
    for (std::size_t depth = 0; depth < deepestChain && !answer; ++depth) {
        ItemStatus status;
        std::error_code ec = fs_.status(probe, status);
        if (ec && depth > 0) {
            // A folder that is there but whose ".." a file system cannot answer (one a plan has
            // only made so far) lies in the folder its spelling names.
            probe = Path(probe).lexically_normal().native();
            ec = fs_.status(probe, status);
        }
        if (ec || status.type != ItemType::directory) {
            return std::nullopt;
        }
        if (referenceIds_.contains(status.id)) {
            answer = true;
        } else if (!chain.empty() && chain.back() == status.id) {
            answer = false; // "/.." is "/"
        } else {
            {
                std::lock_guard guard(lock_);
                if (const auto known = idCache_.find(status.id); known != idCache_.end()) {
                    answer = known->second;
                }
            }
            chain.push_back(status.id);
            probe = (depth == 0 ? folder.native() : probe) + "/..";
        }
    }
    if (!answer) {
        return std::nullopt;
    }
    std::lock_guard guard(lock_);
    for (const FileId& id : chain) {
        idCache_.emplace(id, *answer);
    }
    folderCache_.emplace(folder.native(), *answer);
    return answer;
}

std::optional<bool> FolderRoleMatcher::cachedFolder(const std::string& folder) {
    std::lock_guard guard(lock_);
    if (const auto known = folderCache_.find(folder); known != folderCache_.end()) {
        return known->second;
    }
    return std::nullopt;
}

void FolderRoleMatcher::remember(const std::string& folder, std::optional<FileId> id,
                                 bool inReference) {
    std::lock_guard guard(lock_);
    folderCache_.emplace(folder, inReference);
    if (id) {
        idCache_.emplace(*id, inReference);
    }
}

bool FolderRoleMatcher::nameExcluded(std::string_view name) const {
    for (const std::string& pattern : patterns_) {
        if (nameMatchesPattern(name, pattern)) {
            return true;
        }
    }
    return false;
}

} // namespace nuvato

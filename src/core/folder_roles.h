// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Folder roles. Every chosen folder is normal (the operation may move and trash in it) or a
// reference (read and compared, never changed: a copy in a reference folder is the one kept).
// Excluded paths and names are not walked at all. Roles follow the folders themselves, by device
// and inode, so neither a link nor a second spelling of a path gets an item out of a reference
// folder, and a folder chosen both ways is a reference.

#include "core/platform/file_system.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace nuvato {

enum class FolderRole { normal, reference };

// One folder the user chose, with its role.
struct ChosenFolder {
    Path path;
    FolderRole role = FolderRole::normal;

    friend bool operator==(const ChosenFolder&, const ChosenFolder&) = default;
};

// What an operation works on: the chosen folders in the order chosen and what is never walked.
struct OperationRoots {
    std::vector<ChosenFolder> folders;
    // A path (anything holding a "/") excludes that item and everything below it; any other text
    // is a glob on the name of every item below the chosen folders ("*.part", "node_modules").
    std::vector<std::string> excluded;

    // Every folder normal, nothing excluded: what an engine given plain folders works on.
    static OperationRoots allNormal(const std::vector<Path>& roots);

    // Every chosen folder, in order, whatever its role (the folders an engine that compares walks).
    [[nodiscard]] std::vector<Path> paths() const;
    [[nodiscard]] std::vector<Path> references() const;
    [[nodiscard]] bool hasReferences() const;

    friend bool operator==(const OperationRoots&, const OperationRoots&) = default;
};

// Why a step was not made or not applied: its place is in a reference folder.
enum class RoleRefusal { insideReference = 1 };

const std::error_category& roleRefusalCategory();

inline std::error_code make_error_code(RoleRefusal refusal) {
    return {static_cast<int>(refusal), roleRefusalCategory()};
}

// An exclusion is a path when it names a place rather than a name.
bool isExcludedPathText(std::string_view exclusion);

// True when the name matches the glob (fnmatch, case-sensitive; "*" also matches a leading ".").
bool nameMatchesPattern(std::string_view name, std::string_view pattern);

// The roles of one run, asked about every item an engine meets. It reads each folder's identity
// once and remembers it, so a walk costs nothing more than the walk itself once the matcher has
// seen the folders it meets (admitsWalkEntry). Safe to share between the run's workers. With no
// reference and no exclusion every question is answered without touching the disk.
class FolderRoleMatcher {
public:
    FolderRoleMatcher(const OperationRoots& roots, FileSystem& fs);

    FolderRoleMatcher(const FolderRoleMatcher&) = delete;
    FolderRoleMatcher& operator=(const FolderRoleMatcher&) = delete;

    [[nodiscard]] bool hasReferences() const { return !referenceIds_.empty(); }
    [[nodiscard]] bool hasExclusions() const { return !patterns_.empty() || !excludedIds_.empty(); }

    // True when the item is a reference folder or lies below one. An item whose folders cannot be
    // read counts as in a reference folder when the run has any: nothing is changed where it
    // cannot be told. `item` is an absolute path as the engines hold it (standardized); a place
    // that does not exist yet is judged by the nearest folder above it that does.
    bool isInReferenceFolder(const Path& item);
    // The same for an item a walk returned, without reading the disk again for its own values.
    bool isInReferenceFolder(const WalkEntry& entry);
    // For a chosen folder: the folder it leads to (links followed) is a reference or below one.
    // One that cannot be opened is not, so the engine reports it as missing on its own terms.
    bool leadsIntoReference(const Path& root);
    // True when a reference folder lies below the folder: moving or trashing it would move the
    // reference along. A link to a folder holds nothing.
    bool holdsReferenceFolder(const Path& folder);
    // The one question before any change: would moving, trashing or creating the item change a
    // reference folder (it is in one or holds one)? Apply asks it again for every step.
    bool isReferenceProtected(const Path& item);

    // False when a chosen folder lies in an excluded path (or is one); the glob patterns apply to
    // what is below the chosen folders, not to the folders the user picked by name.
    bool admitsRoot(const Path& root);
    // False when a walk must leave this item, and for a folder everything below it: its name
    // matches an excluded pattern or it is an excluded path. A folder admitted is remembered, so
    // questions about what lies below it are answered without reading the disk again.
    bool admitsWalkEntry(const WalkEntry& entry);
    // The same for an item of a one-level listing, where only the name may be known.
    bool admitsItem(const Path& item, std::optional<FileId> id = std::nullopt);

private:
    // Whether the folder `folder` names (links followed) is a reference or below one; nothing when
    // its folders cannot be read.
    std::optional<bool> folderInReference(const Path& folder);
    std::optional<bool> climb(const Path& folder);
    void addHolders(const Path& folder);
    std::optional<bool> cachedFolder(const std::string& folder);
    void remember(const std::string& folder, std::optional<FileId> id, bool inReference);
    [[nodiscard]] bool nameExcluded(std::string_view name) const;

    FileSystem& fs_;
    std::unordered_set<FileId, FileIdHash> referenceIds_;
    // Every folder above a reference folder, up to "/".
    std::unordered_set<FileId, FileIdHash> holderIds_;
    std::unordered_set<FileId, FileIdHash> excludedIds_;
    std::vector<std::string> patterns_;

    std::mutex lock_; // guards the two caches only; the disk is read outside it
    std::unordered_map<std::string, bool> folderCache_;
    std::unordered_map<FileId, bool, FileIdHash> idCache_;
};

} // namespace nuvato

template <>
struct std::is_error_code_enum<nuvato::RoleRefusal> : std::true_type {};

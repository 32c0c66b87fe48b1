// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/root_walk.h"

#include "core/platform/trash_matcher.h"
#include "core/root_refusal.h"
#include "core/safe_placement.h"

#include <unordered_set>

namespace nuvato {
// Takes engines through the chosen roots, meeting each identified folder or item once. Both
// walkBelow and listChildren pass each root through admit, which reports why a root is refused,
// and then hand entries to the engine's callback. The two sets here last as long as the RootWalk,
// so what one call has met is known to the next. Folders and items are kept apart, so a folder
// listed as a child can still be admitted as a root later.
struct RootWalk::State {
    TrashMatcher trash;
    // Real folders met so far: the roots and, in deep walks, every folder below them.
    std::unordered_set<FileId, FileIdHash> folders;
    // Items the engine has asked about.
    std::unordered_set<FileId, FileIdHash> items;
};

void EngineProblems::add(Path path, std::string action, std::error_code reason) {
    ++warningCount;
    failures.push_back(ItemFailure{std::move(path), std::move(action), reason});
}

RootWalk::RootWalk(FileSystem& fs, EngineProblems& problems, RootReports reports,
                   FolderRoleMatcher* roles)
    : fs_(fs), problems_(problems), reports_(reports), roles_(roles),
      state_(std::make_unique<State>()) {}

// Defined here because destroying the unique_ptr needs the complete State, which the header only
// declares.
RootWalk::~RootWalk() = default;

void RootWalk::report(const Path& path, const char* action, std::error_code reason) {
    if (reports_ == RootReports::counted) {
        problems_.add(path, action, reason);
    }
}

// Admitting a root records it, so a root passed here first and then to walkBelow on the same
// object is taken as met before and skipped.
std::optional<Path> RootWalk::admit(const Path& root) {
    Path standardized = standardizedPath(root);
    // Takes the root as given, not the standardized form, because ".." after a link can lead
    // somewhere else than its text suggests.
    if (!lightningSafeRoot(root, fs_)) {
        report(standardized, "opening", RootRefusal::protectedPlace);
        return std::nullopt;
    }
    // "/." follows a link given as the root, so the root and a link to it are one folder; a
    // missing root or a file fails here with the reason to show.
    ItemStatus status;
    if (const std::error_code ec = fs_.status(standardized / ".", status)) {
        report(standardized, "opening", ec);
        return std::nullopt;
    }
    switch (state_->trash.placeOf(standardized)) {
    case TrashMatcher::Place::trash:
        report(standardized, "opening", RootRefusal::insideTrash);
        return std::nullopt;
    case TrashMatcher::Place::stateFolder:
        report(standardized, "opening", RootRefusal::programState);
        return std::nullopt;
    case TrashMatcher::Place::elsewhere:
        break;
    }
    if (roles_ != nullptr && !roles_->admitsRoot(standardized)) {
        return std::nullopt; // excluded by the user: nothing to report
    }
    // Comes after all refusals, so a refused root is never recorded as met. A repeat is dropped
    // without a warning: with roots "/a" and "/a/b", walking "/a" records "b", and "/a/b" is then
    // not walked again.
    if (!state_->folders.insert(status.id).second) {
        return std::nullopt;
    }
    ++rootsAdmitted_;
    return standardized;
}

void RootWalk::walkBelow(const std::vector<Path>& roots, const WalkOptions& options,
                         const Visit& visit) {
    for (const Path& chosen : roots) {
        // Nothing resets the flag, so after stop() later walkBelow calls return at once too.
        if (stopped_) {
            return;
        }
        const std::optional<Path> root = admit(chosen);
        if (!root) {
            continue;
        }
        std::error_code ec;
        // The root is already recorded and counted as admitted, even if the walk cannot be opened.
        const std::unique_ptr<DirectoryWalk> walk = fs_.walk(*root, options, ec);
        if (!walk) {
            report(*root, "listing", ec);
            continue;
        }
        while (!stopped_) {
            std::optional<WalkEntry> entry = walk->next();
            if (!entry) {
                break;
            }
            if (roles_ != nullptr && !roles_->admitsWalkEntry(*entry)) {
                walk->skipDescendants();
                continue;
            }
            if (entry->values && entry->values->isDirectory.value_or(false)) {
                const ResourceValues& values = *entry->values;
                // Tested before the folder is recorded or counted, so a Trash adds nothing to
                // foldersBelow_.
                if (isNeverWalked(*entry)) {
                    walk->skipDescendants();
                    continue;
                }
                // A package is not entered here, so it is not walked yet: chosen as a root of its
                // own, it still is.
                if (values.id && !values.isPackage.value_or(false) &&
                    !state_->folders.insert(*values.id).second) {
                    walk->skipDescendants();
                    continue;
                }
                ++foldersBelow_;
                continue;
            }
            // Reached by non-folders and by entries without values, so the callback must cope with
            // missing values.
            visit(*entry);
        }
    }
}

// Unlike walkBelow, this hands folders to the callback too and does not look at stop().
void RootWalk::listChildren(const std::vector<Path>& roots, const Visit& visit) {
    for (const Path& chosen : roots) {
        const std::optional<Path> root = admit(chosen);
        if (!root) {
            continue;
        }
        std::vector<WalkEntry> children;
        if (const std::error_code ec = fs_.listEntries(*root, true, children)) {
            report(*root, "listing", ec);
            continue;
        }
        for (WalkEntry& child : children) {
            // firstMeeting comes last because asking records the item; an entry left out by the
            // other tests is not marked as met.
            if (!isNeverWalked(child) && (roles_ == nullptr || roles_->admitsWalkEntry(child)) &&
                firstMeeting(child)) {
                visit(child);
            }
        }
    }
}

// Needs both values and an id; a folder without them cannot be recognized as a Trash and gives
// false.
bool RootWalk::isNeverWalked(const WalkEntry& entry) const {
    return entry.values && entry.values->isDirectory.value_or(false) && entry.values->id &&
           state_->trash.isNeverWalk(*entry.values->id);
}

// Asking changes the answer: a second call for the same entry returns false. Two hard links to one
// file share device and inode, so only the first name met is new.
bool RootWalk::firstMeeting(const WalkEntry& entry) {
    if (!entry.values || !entry.values->id) {
        return true;
    }
    return state_->items.insert(*entry.values->id).second;
}

} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"

#include <memory>
#include <vector>

namespace nuvato {

// The folders no operation may walk or choose: every Trash of this user (the home trash, and on
// each mount its ".Trash" folder, ".Trash/$uid" and ".Trash-$uid"), each with its files/ and
// info/, and the program's own state folder, where the undo journals live. They are known by
// device and inode, so neither a symbolic link nor a second spelling of a path gets past.
//
// Built once per run; safe to share between the threads of a walk. A mount's Trash folders are
// looked up the first time a folder on that device is asked about, so a hung network share is
// never touched by a run that does not walk it. A Trash or state folder made during the run is
// noticed as soon as the platform has created any folder, and within a second when another
// program made it.
class TrashMatcher {
public:
    enum class Place { elsewhere, trash, stateFolder };

    // This user's Trash and state folders, from the environment and the mount table.
    TrashMatcher();
    // Exactly the folders given, as they are now or once created (a test's own Trash, say).
    TrashMatcher(const std::vector<Path>& trashFolders, const std::vector<Path>& stateFolders);
    ~TrashMatcher();
    TrashMatcher(TrashMatcher&&) noexcept;
    TrashMatcher& operator=(TrashMatcher&&) noexcept;

    // For walks: the folder is a Trash folder (or files/, info/, a shared ".Trash").
    [[nodiscard]] bool isTrashFolder(const FileId& folder) const;
    // For walks: a Trash folder or the state folder; nothing below it may be entered.
    [[nodiscard]] bool isNeverWalk(const FileId& folder) const;

    // Where a chosen folder lies: the folder the path leads to (links followed), then every real
    // folder above it, by "..", up to the root. A path that cannot be opened lies elsewhere (the
    // caller reports it missing on its own terms). A file is judged by the folder holding it.
    [[nodiscard]] Place placeOf(const Path& folder) const;
    // The folder is a Trash or lies inside one.
    [[nodiscard]] bool isInsideTrash(const Path& folder) const {
        return placeOf(folder) == Place::trash;
    }

    // Both know the same Trash and state folders (the same items, the same folders still to
    // come): what one judged of a folder that is still the same item, the other judges alike.
    [[nodiscard]] bool knowsTheSameFoldersAs(const TrashMatcher& other) const;

private:
    struct State;
    [[nodiscard]] Place placeOfId(const FileId& folder) const;
    std::unique_ptr<State> state_;
};

} // namespace nuvato

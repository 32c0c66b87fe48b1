// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/trash_location.h"

#include "core/platform/create_folder.h"
#include "core/platform/trash_matcher.h"
#include "core/platform/unique_fd.h"
#include "core/platform/user_folders.h"

#include <climits>
#include <cstdlib>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvato {
namespace {

// realpath of what exists of the path, with the rest appended unresolved.
Path resolvedAsFarAsPossible(const Path& path) {
    // Drops the last name until realpath succeeds, then puts the dropped names back. If only /data
    // exists and is a link to /disk, /data/Trash/files gives /disk/Trash/files.
    Path existing = path.lexically_normal();
    Path rest;
    while (!existing.empty()) {
        char buffer[PATH_MAX];
        if (::realpath(existing.c_str(), buffer) != nullptr) {
            return rest.empty() ? Path(buffer) : Path(buffer) / rest;
        }
        // The parent of "/" is "/" again, so without this stop the loop would never end.
        if (!existing.has_relative_path()) {
            break;
        }
        // Each dropped name goes in front of the earlier ones, which keeps their order.
        rest = rest.empty() ? existing.filename() : existing.filename() / rest;
        existing = existing.parent_path();
    }
    return path.lexically_normal();
}

// Returns the result of mkdir and leaves errno for the caller on failure. Only a folder really
// made is counted; the count tells TrashMatcher to look again without waiting.
int makeTrashFolder(const Path& folder, const TrashLocating& locating) {
    const int made =
        locating.makeFolder ? locating.makeFolder(folder, 0700) : ::mkdir(folder.c_str(), 0700);
    if (made == 0) {
        countFolderCreation();
    }
    return made;
}

// A folder of the Trash: created 0700 when missing, then required to be a real folder (never a
// link someone planted) on the expected device and, where asked, owned by us.
std::error_code ensureTrashSubfolder(const Path& folder, dev_t device, bool mustBeOurs,
                                     const TrashLocating& locating) {
    struct stat st {};
    // lstat describes a link itself rather than its target, so the S_ISDIR test below refuses
    // links.
    if (::lstat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            return lastSystemError();
        }
        // EEXIST means another process made the entry after the first lstat. It is not taken on
        // faith: the second lstat and the checks below judge it like an older one.
        if (makeTrashFolder(folder, locating) != 0 && errno != EEXIST) {
            return lastSystemError();
        }
        if (::lstat(folder.c_str(), &st) != 0) {
            return lastSystemError();
        }
    }
    if (!S_ISDIR(st.st_mode)) {
        return std::make_error_code(std::errc::not_a_directory);
    }
    // A files/ or info/ that is itself a mount point of another device would make a rename into it
    // fail.
    if (st.st_dev != device) {
        return std::make_error_code(std::errc::cross_device_link);
    }
    if (mustBeOurs && st.st_uid != ::geteuid()) {
        return std::make_error_code(std::errc::permission_denied);
    }
    return {};
}

// The root comes first because the other two are made inside it. A failure part way leaves the
// folders already made in place.
std::error_code prepareTrash(const Path& root, dev_t device, bool mustBeOurs,
                             const TrashLocating& locating) {
    if (auto ec = ensureTrashSubfolder(root, device, mustBeOurs, locating)) {
        return ec;
    }
    if (auto ec = ensureTrashSubfolder(root / "files", device, mustBeOurs, locating)) {
        return ec;
    }
    return ensureTrashSubfolder(root / "info", device, mustBeOurs, locating);
}

} // namespace

// Links are followed down to the Trash folder itself, but files/ and info/ must be real folders on
// `device`. A home trash on another device gives cross_device_link, and `trash` is set only on
// success.
std::error_code locateHomeTrash(const Path& home, dev_t device, const TrashLocating& locating,
                                TrashFolder& trash) {
    // The data folder itself may be a link (a moved ~/.local/share): it is the user's own.
    if (auto ec = createFolderWithParents(home.parent_path())) {
        return ec;
    }
    struct stat st {};
    if (::stat(home.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            return lastSystemError();
        }
        if (makeTrashFolder(home, locating) != 0 && errno != EEXIST) {
            return lastSystemError();
        }
        if (::stat(home.c_str(), &st) != 0) {
            return lastSystemError();
        }
    }
    if (!S_ISDIR(st.st_mode)) {
        return std::make_error_code(std::errc::not_a_directory);
    }
    // ensureTrashSubfolder refuses links, so it must get the resolved path. Ownership is not asked
    // for here.
    if (auto ec = prepareTrash(resolvedAsFarAsPossible(home), device, false, locating)) {
        return ec;
    }
    // The root keeps the spelling it was given, not the resolved one.
    trash = TrashFolder{home, {}};
    return {};
}

// For user 1000 and top /mnt/usb, /mnt/usb/.Trash/1000 is tried first, then /mnt/usb/.Trash-1000.
// `trash` is left unchanged when both fail.
std::error_code locateVolumeTrash(const Path& top, dev_t device, const TrashLocating& locating,
                                  TrashFolder& trash) {
    const std::string uid = std::to_string(::geteuid());
    // $topdir/.Trash, shared by all users: only a real folder with the sticky bit, so no user can
    // remove or replace another's $uid folder in it.
    const Path shared = top / ".Trash";
    struct stat st {};
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0 &&
        st.st_dev == device) {
        const Path mine = shared / uid;
        // An error here is not reported; it only leads on to the user's own folder below, whose
        // error is the one returned.
        if (!prepareTrash(mine, device, true, locating)) {
            trash = TrashFolder{mine, top};
            return {};
        }
    }
    const Path own = top / (".Trash-" + uid);
    if (auto ec = prepareTrash(own, device, true, locating)) {
        return ec;
    }
    trash = TrashFolder{own, top};
    return {};
}

// Gives an empty path when no home folder is known, so callers must check for that before using
// it.
Path homeTrashFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        return Path(dataHome) / "Trash";
    }
    const Path home = homeFolder();
    return home.empty() ? Path() : home / ".local" / "share" / "Trash";
}

// Each call builds a new matcher, which reads the mount table and looks up folders. For many
// items, keep one TrashMatcher instead.
bool isInsideTrash(const Path& path) {
    return TrashMatcher().isInsideTrash(path);
}

// Goes up while the parent is still on `device`: from /mnt/usb/a, with /mnt on another device, it
// stops at /mnt/usb. The path must be resolved, because parent_path works on the text alone. A
// parent that cannot be read also ends the climb.
Path mountTopOf(const Path& resolvedParent, dev_t device) {
    Path top = resolvedParent;
    while (top.has_relative_path()) {
        const Path up = top.parent_path();
        struct stat st {};
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != device) {
            break;
        }
        top = up;
    }
    return top;
}

// On false, the realpath branch leaves `resolved` untouched and errno set.
bool resolveFolderPath(const Path& folder, const TrashLocating& locating, Path& resolved) {
    if (locating.resolveFolder) {
        return locating.resolveFolder(folder, resolved);
    }
    char buffer[PATH_MAX];
    if (::realpath(folder.c_str(), buffer) == nullptr) {
        return false;
    }
    resolved = buffer;
    return true;
}

} // namespace nuvato

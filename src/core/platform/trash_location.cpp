#include "core/platform/trash_location.h"

#include "core/platform/create_folder.h"
#include "core/platform/trash_matcher.h"
#include "core/platform/unique_fd.h"
#include "core/platform/user_folders.h"

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvato {
namespace {

// realpath of what exists of the path, with the rest appended unresolved.
Path resolvedAsFarAsPossible(const Path& path) {
    Path existing = path.lexically_normal();
    Path rest;
    while (!existing.empty()) {
        char buffer[PATH_MAX];
        if (::realpath(existing.c_str(), buffer) != nullptr) {
            return rest.empty() ? Path(buffer) : Path(buffer) / rest;
        }
        if (!existing.has_relative_path()) {
            break;
        }
        rest = rest.empty() ? existing.filename() : existing.filename() / rest;
        existing = existing.parent_path();
    }
    return path.lexically_normal();
}

// A folder of the Trash: created 0700 when missing, then required to be a real folder (never a
// link someone planted) on the expected device and, where asked, owned by us.
std::error_code ensureTrashSubfolder(const Path& folder, dev_t device, bool mustBeOurs) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return lastSystemError();
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        return lastSystemError();
    }
    if (!S_ISDIR(st.st_mode)) {
        return std::make_error_code(std::errc::not_a_directory);
    }
    if (st.st_dev != device) {
        return std::make_error_code(std::errc::cross_device_link);
    }
    if (mustBeOurs && st.st_uid != ::geteuid()) {
        return std::make_error_code(std::errc::permission_denied);
    }
    return {};
}

std::error_code prepareTrash(const Path& root, dev_t device, bool mustBeOurs) {
    if (auto ec = ensureTrashSubfolder(root, device, mustBeOurs)) {
        return ec;
    }
    if (auto ec = ensureTrashSubfolder(root / "files", device, mustBeOurs)) {
        return ec;
    }
    return ensureTrashSubfolder(root / "info", device, mustBeOurs);
}

std::error_code locateHomeTrash(const Path& home, dev_t device, TrashFolder& trash) {
    // The data folder itself may be a link (a moved ~/.local/share): it is the user's own.
    if (auto ec = createFolderWithParents(home.parent_path())) {
        return ec;
    }
    if (::mkdir(home.c_str(), 0700) != 0 && errno != EEXIST) {
        return lastSystemError();
    }
    struct stat st {};
    if (::stat(home.c_str(), &st) != 0) {
        return lastSystemError();
    }
    if (!S_ISDIR(st.st_mode)) {
        return std::make_error_code(std::errc::not_a_directory);
    }
    if (auto ec = prepareTrash(resolvedAsFarAsPossible(home), device, false)) {
        return ec;
    }
    trash = TrashFolder{home, {}};
    return {};
}

// Where the home trash lives, or would live once created: the device of its nearest existing
// folder.
bool deviceOfNearest(const Path& path, dev_t& device) {
    for (Path p = path; !p.empty(); p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) {
            device = st.st_dev;
            return true;
        }
        if (p == p.parent_path()) {
            break;
        }
    }
    return false;
}

std::error_code locateVolumeTrash(const Path& top, dev_t device, TrashFolder& trash) {
    const std::string uid = std::to_string(::geteuid());
    // $topdir/.Trash, shared by all users: only a real folder with the sticky bit, so no user can
    // remove or replace another's $uid folder in it.
    const Path shared = top / ".Trash";
    struct stat st {};
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0 &&
        st.st_dev == device) {
        const Path mine = shared / uid;
        if (!prepareTrash(mine, device, true)) {
            trash = TrashFolder{mine, top};
            return {};
        }
    }
    const Path own = top / (".Trash-" + uid);
    if (auto ec = prepareTrash(own, device, true)) {
        return ec;
    }
    trash = TrashFolder{own, top};
    return {};
}

} // namespace

Path homeTrashFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        return Path(dataHome) / "Trash";
    }
    const Path home = homeFolder();
    return home.empty() ? Path() : home / ".local" / "share" / "Trash";
}

bool isInsideTrash(const Path& path) {
    return TrashMatcher().isInsideTrash(path);
}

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

std::error_code locateTrash(const Path& resolvedParent, dev_t device, const TrashLocating& locating,
                            TrashFolder& trash) {
    const Path home = homeTrashFolder();
    dev_t homeDevice = 0;
    if (!locating.alwaysVolumeTrash && !home.empty() && deviceOfNearest(home, homeDevice) &&
        homeDevice == device) {
        return locateHomeTrash(home, device, trash);
    }
    const Path top = locating.volumeTop ? locating.volumeTop(resolvedParent, device)
                                        : mountTopOf(resolvedParent, device);
    if (top.empty()) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    return locateVolumeTrash(top, device, trash);
}

} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/journal/state_folder.h"

#include "core/platform/user_folders.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvato {
namespace {

// Names the folders the program keeps its state in and makes them private on disk. The path
// functions only build names and create nothing, so a caller has to pass the result to
// makePrivateFolder, which makes the folder and then checks its owner and mode.
constexpr const char* programFolderName = "nuvato-organize";
constexpr mode_t privateFolderMode = 0700;

std::error_code systemError(int value) {
    return {value, std::system_category()};
}

} // namespace

Path stateFolder() {
    // The same folder every walk leaves out.
    const Path folder = programStateFolder();
    return folder.empty() ? Path("/.local/state") / programFolderName : folder;
}

Path journalFolder() {
    return stateFolder() / "journal";
}

std::error_code makePrivateFolder(const Path& folder) {
    if (::mkdir(folder.c_str(), privateFolderMode) != 0 && errno != EEXIST) {
        // Only a missing parent is worth another try; a bare name or the root has none left to
        // make, which ends the recursion.
        if (errno != ENOENT || !folder.has_parent_path() || folder.parent_path() == folder) {
            return systemError(errno);
        }
        // Parents are made with the usual 0700 too: ~/.local/state is the user's own.
        if (auto ec = makePrivateFolder(folder.parent_path())) {
            return ec;
        }
        if (::mkdir(folder.c_str(), privateFolderMode) != 0 && errno != EEXIST) {
            return systemError(errno);
        }
    }
    // Checks and fchmod go through one descriptor, so they act on the same folder even if the name
    // is replaced meanwhile. A link in the last place is refused.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return systemError(errno == ELOOP ? ENOTDIR : errno);
    }
    struct stat st {};
    // The first failure is kept until the descriptor is closed. A folder of ours at 0755 is
    // brought to 0700.
    int error = 0;
    // NOLINTNEXTLINE(bugprone-branch-clone): a failed fstat and a failed fchmod both tell errno
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (st.st_uid != ::geteuid()) {
        error = EACCES;
    } else if ((st.st_mode & 07777) != privateFolderMode && ::fchmod(fd, privateFolderMode) != 0) {
        error = errno;
    }
    ::close(fd);
    return error != 0 ? systemError(error) : std::error_code();
}

} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/no_replace_move.h"

#include "core/platform/staged_copy.h"
#include "core/platform/unique_fd.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvato {
namespace {

int errnoOf(int result) {
    return result == 0 ? 0 : errno;
}

std::error_code fileExistsIfTaken(int code) {
    // ENOTEMPTY: the reserved folder gained an item before the rename: something took the name.
    if (code == EEXIST || code == ENOTEMPTY) {
        return std::make_error_code(std::errc::file_exists);
    }
    return systemError(code);
}

// Rename support missing: a hard link cannot replace an existing item either.
std::error_code linkThenUnlink(const Path& from, const Path& to, const MoveSystemCalls& calls) {
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) {
        return fileExistsIfTaken(errno);
    }
    if (const int code = calls.unlink(from); code != 0) {
        ::unlink(to.c_str()); // the item stays where it was, once
        return systemError(code);
    }
    return {};
}

// Rename support missing, for a folder: mkdir reserves the name exclusively, and a folder may
// only be renamed onto an empty folder, which ours is.
std::error_code renameOntoReservedFolder(const Path& from, const Path& to,
                                         const MoveSystemCalls& calls) {
    if (::mkdir(to.c_str(), 0700) != 0) {
        return fileExistsIfTaken(errno);
    }
    if (const int code = calls.renameOntoReserved(from, to); code != 0) {
        ::rmdir(to.c_str()); // fails harmlessly if someone else put something inside
        return fileExistsIfTaken(code);
    }
    return {};
}

CopySystemCalls copyCallsOf(const MoveSystemCalls& calls) {
    return CopySystemCalls{
        calls.write,
        // Beside the copy in the destination folder: the file system's own rename, never a copy.
        [](const Path& staged, const Path& to) {
            return renameWithoutReplacing(staged, to, MoveSystemCalls::real());
        },
        [&calls](const Path& item, bool isFolder) {
            return isFolder ? errnoOf(::rmdir(item.c_str())) : calls.unlink(item);
        },
    };
}

} // namespace

const MoveSystemCalls& MoveSystemCalls::real() {
    static const MoveSystemCalls calls{
        [](const Path& from, const Path& to) {
            return errnoOf(
                ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
        },
        [](const Path& from, const Path& to) {
            return errnoOf(::rename(from.c_str(), to.c_str()));
        },
        [](const Path& path) { return errnoOf(::unlink(path.c_str())); },
        [](int fd, const void* data, std::size_t size) -> long { return ::write(fd, data, size); },
    };
    return calls;
}

std::error_code renameWithoutReplacing(const Path& from, const Path& to,
                                       const MoveSystemCalls& calls) {
    // Every move asks renameat2 afresh: some FUSE filesystems refuse the flag only when the
    // destination is absent, so no earlier answer predicts the next one.
    const int code = calls.renameNoReplace(from, to);
    if (code == 0) {
        return {};
    }
    if (code == EINVAL || code == ENOSYS) {
        struct stat st {};
        if (::lstat(from.c_str(), &st) != 0) {
            return lastSystemError();
        }
        return S_ISDIR(st.st_mode) ? renameOntoReservedFolder(from, to, calls)
                                   : linkThenUnlink(from, to, calls);
    }
    return fileExistsIfTaken(code);
}

std::error_code moveWithoutReplacing(const Path& from, const Path& to,
                                     const MoveSystemCalls& calls) {
    const std::error_code renamed = renameWithoutReplacing(from, to, calls);
    if (renamed == std::errc::cross_device_link) {
        return copyThenRemove(from, to, copyCallsOf(calls));
    }
    return renamed;
}

} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"

#include <cstddef>
#include <functional>
#include <system_error>

namespace nuvato {

// The system calls a move is made of. Tests replace some of them to play a filesystem that lacks
// RENAME_NOREPLACE (EINVAL), a move across filesystems (EXDEV) or a step that fails; each call
// returns 0 or an errno value.
struct MoveSystemCalls {
    std::function<int(const Path& from, const Path& to)> renameNoReplace;
    // Plain rename(), only ever used onto a folder this move has just reserved.
    std::function<int(const Path& from, const Path& to)> renameOntoReserved;
    std::function<int(const Path& path)> unlink;
    // write() of one piece of a copy: bytes written, or -1 with errno set.
    std::function<long(int fd, const void* data, std::size_t size)> write;

    static const MoveSystemCalls& real();
};

// Moves an item to a new path and never replaces whatever is there: an existing destination
// gives file_exists, and so does a destination that appears while the move runs.
//
// renameat2(RENAME_NOREPLACE) does it in one step. Where the filesystem does not offer it
// (EINVAL), a file is hard-linked to the destination and then unlinked from the source, and a
// folder is renamed onto an empty folder reserved for it with mkdir; both creations fail on any
// existing item. Across filesystems (EXDEV) the item is copied under a staging name beside the
// destination, flushed, given its name without replacing anything, and only then is the source
// removed (see staged_copy.h): no partial copy ever carries the real name.
std::error_code moveWithoutReplacing(const Path& from, const Path& to,
                                     const MoveSystemCalls& calls = MoveSystemCalls::real());

// The same within one filesystem only: across filesystems it fails with cross_device_link.
std::error_code renameWithoutReplacing(const Path& from, const Path& to,
                                       const MoveSystemCalls& calls = MoveSystemCalls::real());

} // namespace nuvato

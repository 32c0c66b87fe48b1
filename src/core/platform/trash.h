// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"
#include "core/platform/trash_location.h"

#include <cstddef>
#include <functional>
#include <system_error>

namespace nuvato {

// The steps of a move to Trash that tests replace to make one of them fail.
struct TrashSystemCalls {
    // write() of the .trashinfo text: bytes written, or -1 with errno set.
    std::function<long(int fd, const void* data, std::size_t size)> writeInfo;
    // close() of the .trashinfo file: 0, or -1 with errno set.
    std::function<int(int fd)> closeInfo;
    // The move of the item into files/, which must never replace anything.
    std::function<std::error_code(const Path& from, const Path& to)> moveIntoFiles;
    // write() of one piece of an item copied into a Trash on another mount.
    std::function<long(int fd, const void* data, std::size_t size)> writeCopy;
    TrashLocating locating;

    static const TrashSystemCalls& real();
};

// Moves an item into its Trash by the freedesktop.org Trash specification: first
// info/NAME.trashinfo is created exclusively and written in full, then the item is moved to
// files/NAME without replacing anything (an orphan already there moves on to the next NAME).
// Success only when both are in place; on any failure the item stays where it was and no info
// file is left behind. Nothing is ever deleted instead. An item inside a Trash is refused.
//
// The Trash is the one of the item's own mount (the home trash on its mount, otherwise the
// mount's top-directory Trash), so the move is a rename; only a bind mount of the home trash's
// file system whose own Trash cannot be made is copied into the home trash, by a staged copy that
// never leaves a partial entry. A trashed folder is added to the Trash's size cache.
std::error_code moveToTrash(const Path& item,
                            const TrashSystemCalls& calls = TrashSystemCalls::real());
// The same, saying where the item went.
std::error_code moveToTrash(const Path& item, TrashedItem& where,
                            const TrashSystemCalls& calls = TrashSystemCalls::real());

// Puts a trashed item back at `to` without replacing anything (across file systems by a staged
// copy) and only then removes its info file and its line in the Trash's size cache. `item` must
// name files/NAME of its Trash and info/NAME.trashinfo beside it (invalid_argument otherwise), so
// no other file is ever removed.
std::error_code restoreTrashedItem(const TrashedItem& item, const Path& to);

// The NAME tried at the given attempt (1: the item's own name, then "name (2).ext", ...), short
// enough that NAME.trashinfo still fits in a file name.
std::string trashedName(const std::string& name, unsigned long attempt);

} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The check every removal makes just before it moves an item to the Trash: the item is still the
// one that was compared, and the item kept instead still exists, is another item and is
// unchanged. Anything else and the item stays.

#include "core/platform/file_system.h"

#include <optional>
#include <system_error>

namespace nuvato {

// Why a removal was not made, as the reason of an ItemFailure.
enum class RemovalRefusal {
    itemChanged = 1, // the item is no longer what was compared
    keptItemGone,    // the item kept instead is not there any more
    keptItemChanged, // the item kept instead changed since it was compared
    keptIsSameItem,  // the kept path now reaches this very item
    notCompared,     // the item could not be identified when it was compared
};

const std::error_category& removalCategory();
std::error_code make_error_code(RemovalRefusal refusal);

// The identity of an item as it is compared, in `identity`. Fails with the file system's error,
// or with itemChanged when the item no longer has the size and modification time the comparison
// read (it changed in between).
std::error_code comparedIdentity(const Path& item, std::int64_t size, Timestamp modified,
                                 FileSystem& fs, ItemIdentity& identity);
// The same for an identity already read: itemChanged unless it has that size and time.
std::error_code checkCompared(const ItemIdentity& identity, std::int64_t size, Timestamp modified);

// Empty when `item` may go to the Trash in favour of `kept`; otherwise why not (a vanished item
// is no_such_file_or_directory).
std::error_code checkRemoval(const Path& item, const ItemIdentity& itemAsCompared, const Path& kept,
                             const ItemIdentity& keptAsCompared, FileSystem& fs);

// The kept item alone: still there and unchanged.
std::error_code checkKept(const Path& kept, const ItemIdentity& keptAsCompared, FileSystem& fs);

// The same checks on statuses read just now, so a caller that has looked at both items already
// need not look again. The file system id is not in a status; it is one per device, so the same
// device is the same file system.
bool isSameItem(const ItemStatus& now, const ItemIdentity& identified);
std::error_code checkKept(const ItemStatus& keptNow, const ItemIdentity& keptAsCompared);
std::error_code checkRemoval(const ItemStatus& itemNow, const ItemIdentity& itemAsCompared,
                             const ItemStatus& keptNow, const ItemIdentity& keptAsCompared);

// A compared file's status as its identity records it (type, size, times and item; one link),
// for telling a journal ahead of a removal that goes only while the file is still so.
ItemStatus statusAsCompared(const ItemIdentity& identity);

// The bytes a removal frees: none while the file keeps another name.
std::int64_t bytesFreedByRemoving(const ItemStatus& status);

} // namespace nuvato

template <>
struct std::is_error_code_enum<nuvato::RemovalRefusal> : std::true_type {};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/removal_check.h"

#include <chrono>
#include <string>

namespace nuvato {
namespace {

// Decides whether an item may still be removed in favour of a kept one, by holding what is on disk
// now against the identities recorded at comparison. comparedIdentity records an identity at
// comparison time; checkRemoval later tests the item, then the kept item, then that the two
// differ. One set of checks reads the disk through the file system, the other works on statuses
// the caller has already read. An empty error code means go ahead, and refusals travel as error
// codes of the category defined here.
class RemovalCategory final : public std::error_category {
public:
    [[nodiscard]] const char* name() const noexcept override { return "nuvato.removal"; }
    [[nodiscard]] std::string message(int value) const override {
        switch (static_cast<RemovalRefusal>(value)) {
        case RemovalRefusal::itemChanged:
            return "Changed since it was compared";
        case RemovalRefusal::keptItemGone:
            return "The copy kept instead is gone";
        case RemovalRefusal::keptItemChanged:
            return "The copy kept instead changed since it was compared";
        case RemovalRefusal::keptIsSameItem:
            return "The copy kept instead is this very item";
        case RemovalRefusal::notCompared:
            return "Could not be identified for comparison";
        }
        return "Not removed";
    }
};

// Brings a Timestamp to the unit an ItemIdentity stores, so times can be compared as plain
// integers.
std::int64_t nanosecondsOf(Timestamp time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

} // namespace

const std::error_category& removalCategory() {
    // Error categories are compared by address, so every code must refer to this one object. A
    // function-local static is built once, on first use, even with several threads.
    static const RemovalCategory category;
    return category;
}

// Together with the is_error_code_enum specialization this lets the functions below return a
// RemovalRefusal where an error code is expected. The enumerators start at 1 because 0 would read
// as no error.
std::error_code make_error_code(RemovalRefusal refusal) {
    return {static_cast<int>(refusal), removalCategory()};
}

std::error_code comparedIdentity(const Path& item, std::int64_t size, Timestamp modified,
                                 FileSystem& fs, ItemIdentity& identity) {
    if (const std::error_code ec = fs.identity(item, identity)) {
        return ec;
    }
    // `identity` has been filled by now, so it holds the new reading even when this returns
    // itemChanged.
    return checkCompared(identity, size, modified);
}

std::error_code checkCompared(const ItemIdentity& identity, std::int64_t size, Timestamp modified) {
    if (identity.size != size || identity.modifiedNanoseconds != nanosecondsOf(modified)) {
        return RemovalRefusal::itemChanged;
    }
    return {};
}

std::error_code checkKept(const Path& kept, const ItemIdentity& keptAsCompared, FileSystem& fs) {
    ItemIdentity now;
    // Any failure to read the kept item counts as gone, whatever the system's reason, so the item
    // stays when its copy cannot be confirmed.
    if (fs.identity(kept, now)) {
        return RemovalRefusal::keptItemGone;
    }
    return now == keptAsCompared ? std::error_code()
                                 : make_error_code(RemovalRefusal::keptItemChanged);
}

std::error_code checkRemoval(const Path& item, const ItemIdentity& itemAsCompared, const Path& kept,
                             const ItemIdentity& keptAsCompared, FileSystem& fs) {
    ItemIdentity now;
    if (const std::error_code ec = fs.identity(item, now)) {
        return ec;
    }
    if (now != itemAsCompared) {
        return RemovalRefusal::itemChanged;
    }
    if (const std::error_code ec = checkKept(kept, keptAsCompared, fs)) {
        return ec;
    }
    // checkKept has just shown the kept item equal to its recorded identity, so the recorded
    // device and inode stand for the present ones. Two hard links to one file end here: they share
    // an inode, so neither is a second copy.
    if (keptAsCompared.device == now.device && keptAsCompared.inode == now.inode) {
        return RemovalRefusal::keptIsSameItem;
    }
    return {};
}

// An inode number can be reused after a deletion, so size and both times must match as well. The
// change time also shows edits after which the modification time was set back.
bool isSameItem(const ItemStatus& now, const ItemIdentity& identified) {
    return now.id.device == identified.device && now.id.inode == identified.inode &&
           now.size == identified.size &&
           nanosecondsOf(now.modified) == identified.modifiedNanoseconds &&
           nanosecondsOf(now.changed) == identified.changedNanoseconds;
}

// The caller already holds a status, so a missing kept item is not told apart here; a mismatch is
// always keptItemChanged.
std::error_code checkKept(const ItemStatus& keptNow, const ItemIdentity& keptAsCompared) {
    return isSameItem(keptNow, keptAsCompared) ? std::error_code()
                                               : make_error_code(RemovalRefusal::keptItemChanged);
}

std::error_code checkRemoval(const ItemStatus& itemNow, const ItemIdentity& itemAsCompared,
                             const ItemStatus& keptNow, const ItemIdentity& keptAsCompared) {
    if (!isSameItem(itemNow, itemAsCompared)) {
        return RemovalRefusal::itemChanged;
    }
    if (const std::error_code ec = checkKept(keptNow, keptAsCompared)) {
        return ec;
    }
    if (keptAsCompared.device == itemNow.id.device && keptAsCompared.inode == itemNow.id.inode) {
        return RemovalRefusal::keptIsSameItem;
    }
    return {};
}

// The reverse of isSameItem: it fills the same five values that function compares.
ItemStatus statusAsCompared(const ItemIdentity& identity) {
    using std::chrono::nanoseconds;
    return ItemStatus{.type = ItemType::regular,
                      .size = identity.size,
                      .modified = Timestamp(nanoseconds(identity.modifiedNanoseconds)),
                      .changed = Timestamp(nanoseconds(identity.changedNanoseconds)),
                      .linkCount = 1,
                      .id = FileId{identity.device, identity.inode}};
}

// With size 4096, one link gives 4096 and two links give 0, since the data stays under the other
// name. Folders and symlinks count as 0.
std::int64_t bytesFreedByRemoving(const ItemStatus& status) {
    return status.type == ItemType::regular && status.linkCount <= 1 ? status.size : 0;
}

} // namespace nuvato

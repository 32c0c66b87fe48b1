// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/item_values.h"

#include <chrono>

namespace nuvato {

// Turns one stat record into the value types callers see, with no system call of its own. The
// status and resource records take their times through timestampOf, which holds them within what a
// Timestamp can store, while identityOf works out plain nanosecond counts itself. The file system
// id is the one value a stat record lacks, so the caller has to supply it.
ItemType itemTypeOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return ItemType::regular;
    }
    if (S_ISDIR(mode)) {
        return ItemType::directory;
    }
    if (S_ISLNK(mode)) {
        return ItemType::symlink;
    }
    return ItemType::other;
}

namespace {

Timestamp timestampOf(const struct timespec& time) {
    // A Timestamp holds nanoseconds in 64 bits (1677 to 2262) while filesystems reach further
    // (ext4 to 2446): a time outside is held at the nearest end instead of overflowing.
    using std::chrono::seconds;
    // Both ends are rounded down to whole seconds, so they can be compared with tv_sec before
    // anything is multiplied into nanoseconds.
    constexpr auto latest = std::chrono::floor<seconds>(Timestamp::max().time_since_epoch());
    constexpr auto earliest = std::chrono::floor<seconds>(distantPast().time_since_epoch());
    // Equality is held at the end too, as the last second fits only in part: 9223372036 s is in
    // range, but with 0.9 s added it would pass the maximum, which ends in .854775807.
    if (time.tv_sec >= latest.count()) {
        return Timestamp::max();
    }
    if (time.tv_sec <= earliest.count()) {
        return distantPast();
    }
    // tv_nsec counts forward even before 1970: 1.5 s before the epoch is tv_sec -2 with tv_nsec
    // 500000000, and the sum gives -1.5 s.
    const auto sinceEpoch = seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
    return Timestamp(std::chrono::duration_cast<Timestamp::duration>(sinceEpoch));
}

} // namespace

Timestamp modificationTimeOf(const struct stat& st) {
    return timestampOf(st.st_mtim);
}

Timestamp changeTimeOf(const struct stat& st) {
    return timestampOf(st.st_ctim);
}

ItemStatus itemStatusOf(const struct stat& st) {
    ItemStatus status;
    status.type = itemTypeOf(st.st_mode);
    status.size = static_cast<std::int64_t>(st.st_size);
    status.modified = modificationTimeOf(st);
    status.changed = changeTimeOf(st);
    status.linkCount = static_cast<std::uint64_t>(st.st_nlink);
    // An inode number is unique only within its device, so the id needs both.
    status.id =
        FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return status;
}

ResourceValues resourceValuesOf(const struct stat& st, std::string_view name) {
    ResourceValues values;
    values.isRegularFile = S_ISREG(st.st_mode);
    values.isDirectory = S_ISDIR(st.st_mode);
    values.isSymbolicLink = S_ISLNK(st.st_mode);
    // The name is asked about only for a directory; a regular file or a link with a package's name
    // stays false.
    values.isPackage = S_ISDIR(st.st_mode) && isPackageName(name);
    values.fileSize = static_cast<std::int64_t>(st.st_size);
    values.contentModified = modificationTimeOf(st);
    values.id =
        FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    values.linkCount = static_cast<std::uint64_t>(st.st_nlink);
    return values;
}

ItemIdentity identityOf(const struct stat& st, std::uint64_t fileSystemId) {
    // Joins seconds and fraction in one integer: 3 s and 5 ns become 3000000005.
    const auto nanoseconds = [](const struct timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    return ItemIdentity{.fileSystemId = fileSystemId,
                        .device = static_cast<std::uint64_t>(st.st_dev),
                        .inode = static_cast<std::uint64_t>(st.st_ino),
                        .size = static_cast<std::int64_t>(st.st_size),
                        .modifiedNanoseconds = nanoseconds(st.st_mtim),
                        .changedNanoseconds = nanoseconds(st.st_ctim)};
}

} // namespace nuvato

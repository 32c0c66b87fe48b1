#include "core/platform/item_values.h"

#include <chrono>

namespace nuvato {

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

Timestamp modificationTimeOf(const struct stat& st) {
    // A Timestamp holds nanoseconds in 64 bits (1677 to 2262) while filesystems reach further
    // (ext4 to 2446): a time outside is held at the nearest end instead of overflowing.
    using std::chrono::seconds;
    constexpr auto latest = std::chrono::floor<seconds>(Timestamp::max().time_since_epoch());
    constexpr auto earliest = std::chrono::floor<seconds>(distantPast().time_since_epoch());
    if (st.st_mtim.tv_sec >= latest.count()) {
        return Timestamp::max();
    }
    if (st.st_mtim.tv_sec <= earliest.count()) {
        return distantPast();
    }
    const auto sinceEpoch =
        seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return Timestamp(std::chrono::duration_cast<Timestamp::duration>(sinceEpoch));
}

ItemStatus itemStatusOf(const struct stat& st) {
    ItemStatus status;
    status.type = itemTypeOf(st.st_mode);
    status.size = static_cast<std::int64_t>(st.st_size);
    status.modified = modificationTimeOf(st);
    status.id =
        FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return status;
}

ResourceValues resourceValuesOf(const struct stat& st, std::string_view name) {
    ResourceValues values;
    values.isRegularFile = S_ISREG(st.st_mode);
    values.isDirectory = S_ISDIR(st.st_mode);
    values.isSymbolicLink = S_ISLNK(st.st_mode);
    values.isPackage = S_ISDIR(st.st_mode) && isPackageName(name);
    values.fileSize = static_cast<std::int64_t>(st.st_size);
    values.contentModified = modificationTimeOf(st);
    values.id =
        FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return values;
}

} // namespace nuvato

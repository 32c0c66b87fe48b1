// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/directory_listing.h"

#include "core/platform/item_values.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace nuvato {

// Lists a single directory level through a raw descriptor. The two folder functions empty their
// output, open the folder with a final link followed, and read all its names before any item is
// looked at. The entry listing then asks for each item's values through the same open descriptor,
// so the names and the values come from one directory even if its path is renamed meanwhile.
UniqueFd openDirectory(int atFd, const char* name, bool followLink, std::error_code& ec) {
    const int flags =
        O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW);
    int fd;
    do {
        fd = ::openat(atFd, name, flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        ec = lastSystemError();
        return {};
    }
    ec.clear();
    return UniqueFd(fd);
}

// On an error the names appended so far stay in `names`; the directory walk still visits them, and
// a caller that wants all or nothing must clear them itself.
std::error_code readDirectoryNames(int dirFd, std::vector<std::string>& names) {
    // getdents64 straight into one buffer: no DIR stream, no per-entry allocation beyond the name.
    constexpr std::size_t bufferSize = 64 * 1024;
    const auto buffer = std::make_unique<char[]>(bufferSize);
    for (;;) {
        const ssize_t got = ::getdents64(dirFd, buffer.get(), bufferSize);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastSystemError();
        }
        if (got == 0) {
            return {};
        }
        for (ssize_t offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.get() + offset);
            // Records vary in length, so the step is the record's own d_reclen, taken before the
            // `continue` below: skipping "." would otherwise loop on it forever.
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            // Matches exactly "." and ".."; ".a" and "..a" fail the terminator tests and are kept.
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
                continue;
            }
            names.emplace_back(name);
        }
    }
}

std::error_code listFolderNames(const Path& folder, std::vector<std::string>& names) {
    names.clear();
    std::error_code ec;
    const UniqueFd dir = openDirectory(AT_FDCWD, folder.c_str(), true, ec);
    if (ec) {
        return ec;
    }
    ec = readDirectoryNames(dir.get(), names);
    if (ec) {
        names.clear();
    }
    return ec;
}

std::error_code listFolderEntries(const Path& folder, bool skipHidden,
                                  std::vector<WalkEntry>& entries) {
    entries.clear();
    std::error_code ec;
    const UniqueFd dir = openDirectory(AT_FDCWD, folder.c_str(), true, ec);
    if (ec) {
        return ec;
    }
    std::vector<std::string> names;
    ec = readDirectoryNames(dir.get(), names);
    if (ec) {
        return ec;
    }
    entries.reserve(names.size());
    for (const std::string& name : names) {
        if (skipHidden && isHiddenName(name)) {
            continue;
        }
        WalkEntry entry{folder / name, std::nullopt};
        struct stat st {};
        // A link is described itself, not its target. An item whose values can't be read, or that
        // vanished since the names were read, is still listed, without values.
        if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.values = resourceValuesOf(st, name);
        }
        entries.push_back(std::move(entry));
    }
    return {};
}

} // namespace nuvato

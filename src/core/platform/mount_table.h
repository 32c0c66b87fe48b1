// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nuvato {

// One line of /proc/self/mountinfo: a mount as this process sees it.
struct MountEntry {
    std::uint64_t mountId = 0;
    // st_dev of the items on it (several mounts share one when a folder is bind-mounted).
    std::uint64_t device = 0;
    Path mountPoint;
    std::string fileSystemType;
};

// The mounts of this process, in the table's order (a later mount may cover an earlier one);
// empty when the table cannot be read.
std::vector<MountEntry> readMountTable();
// The same, from the text of a mountinfo file.
std::vector<MountEntry> parseMountTable(std::string_view text);

// Kernel views with no user files, never a place for a Trash.
bool isPseudoFileSystem(std::string_view type);

// Where an item lives: its device and, where the kernel tells (statx STATX_MNT_ID), its mount.
struct ItemMount {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::optional<std::uint64_t> mountId;
    bool isMountRoot = false;
    bool isDirectory = false;
};
// Links are followed when `followLinks` is set.
std::error_code itemMountOf(const Path& path, bool followLinks, ItemMount& mount);

} // namespace nuvato

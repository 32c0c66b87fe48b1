// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"

#include <string_view>
#include <sys/stat.h>

namespace nuvato {

// Translations of an lstat answer into the records callers see.
ItemType itemTypeOf(mode_t mode);
Timestamp modificationTimeOf(const struct stat& st);
Timestamp changeTimeOf(const struct stat& st);
ItemStatus itemStatusOf(const struct stat& st);
// `name` is the item's own name, which decides whether a directory is a package.
ResourceValues resourceValuesOf(const struct stat& st, std::string_view name);
ItemIdentity identityOf(const struct stat& st, std::uint64_t fileSystemId);

} // namespace nuvato

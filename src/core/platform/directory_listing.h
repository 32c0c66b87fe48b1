// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"
#include "core/platform/unique_fd.h"

#include <string>
#include <system_error>
#include <vector>

namespace nuvato {

// Opens a directory for listing, relative to atFd (AT_FDCWD for a plain path). A symbolic link
// as the last component is followed only when followLink is set.
UniqueFd openDirectory(int atFd, const char* name, bool followLink, std::error_code& ec);

// Appends the names of the directory's entries ("." and ".." left out), in the order the
// filesystem gives them. Reads from the descriptor's current position to the end.
std::error_code readDirectoryNames(int dirFd, std::vector<std::string>& names);

std::error_code listFolderNames(const Path& folder, std::vector<std::string>& names);
std::error_code listFolderEntries(const Path& folder, bool skipHidden,
                                  std::vector<WalkEntry>& entries);

} // namespace nuvato

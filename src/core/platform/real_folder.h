// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"

#include <memory>
#include <string>
#include <system_error>

namespace nuvato {

// Placement folders of the local file system. Each folder from the root down is opened with
// O_NOFOLLOW | O_DIRECTORY relative to the one above it and held open, so one open serves every
// move into it; before each move the chain is checked again by name and identity, since a folder
// held open that was moved away would still take items, outside the root.
std::unique_ptr<PlacementFolder> openRealFolder(const Path& root, const Path& relative,
                                                std::error_code& ec);

// Renames into the folder's descriptor, never replacing anything. A folder not opened by
// openRealFolder is invalid_argument.
std::error_code moveIntoRealFolder(const Path& from, PlacementFolder& folder,
                                   const std::string& name);

} // namespace nuvato

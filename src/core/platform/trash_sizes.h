// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"

#include <cstdint>
#include <string>
#include <system_error>

namespace nuvato {

// A Trash's "directorysizes" cache (freedesktop.org Trash specification): one line per folder in
// files/, "SIZE MTIME NAME", with the folder's disk usage in bytes (blocks, as du -B1 counts them,
// each hard-linked file once), the modification time of its info file in seconds, and its name
// percent-encoded. Each change writes the whole cache to a staging file and renames it over the
// old one, so a reader never sees half of it.

// Adds (or replaces) the line of files/NAME, a folder just trashed with info/NAME.trashinfo.
std::error_code recordTrashedFolderSize(const Path& trashRoot, const std::string& name);
// Drops the line of NAME, a folder no longer in the Trash; no cache or no line is success.
std::error_code forgetTrashedFolderSize(const Path& trashRoot, const std::string& name);

// The disk usage of a folder and everything below it, links not followed.
std::error_code diskUsageOf(const Path& folder, std::uint64_t& bytes);

} // namespace nuvato

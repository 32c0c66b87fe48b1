// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"

#include <string>
#include <string_view>
#include <unordered_set>

namespace nuvato {

// The lexical standard form of a folder: "." and ".." resolved, repeated and trailing separators
// removed. A relative path is made absolute against the current folder first.
Path standardizedPath(const Path& path);

// True when the folder may be walked: not "/", "/srv" or "/home" themselves, not a system folder
// ("/usr", "/etc", "/opt", "/var" but for "/var/tmp", ...) or anything below one; also when
// reached through a link, a bind mount or a dangling link whose text leads there.
bool lightningSafeRoot(const Path& folder, FileSystem& fs = localFileSystem());

// folder/sourceName when nothing is there, else the first free "name (n).ext" for n = 2, 3, ...
// Only tests existence through `manager`; reserves nothing.
Path lightningUniqueDestination(std::string_view sourceName, const Path& folder,
                                FileSystem& manager);

// The same choice made against the names a folder is known to hold: sourceName, or its first
// numbered variant not in `taken`, which the chosen name then joins. With a manager, a name is
// also taken when something is at folder/name.
std::string lightningUniqueName(std::string_view sourceName, std::unordered_set<std::string>& taken,
                                FileSystem* manager, const Path& folder);

} // namespace nuvato

#pragma once

#include <string_view>

#include "core/platform/file_system.h"

namespace nuvato {

// The lexical standard form of a folder: "." and ".." resolved, repeated and trailing separators
// removed. A relative path is made absolute against the current folder first.
Path standardizedPath(const Path& path);

// True when the folder may be walked: not "/", not a protected system folder or anything below one,
// also when reached through a symbolic link.
bool lightningSafeRoot(const Path& folder);

// folder/sourceName when nothing is there, else the first free "name (n).ext" for n = 2, 3, ...
// Only tests existence through `manager`; reserves nothing.
Path lightningUniqueDestination(std::string_view sourceName, const Path& folder,
                                FileSystem& manager);

} // namespace nuvato

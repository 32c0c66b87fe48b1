// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every engine agrees on about the items it meets at the top of a chosen folder: the folders
// the program writes there, which names are loose items, and what an application bundle is.

#include "core/platform/file_system.h"

#include <string_view>

namespace nuvato {

// The folder Scan & Organize and Group write into, and the reserved name every listing engine
// skips as well although no operation creates it.
inline constexpr std::string_view organizedFolderName = "Nuvato Organized";
inline constexpr std::string_view reservedGroupedFolderName = "Nuvato Grouped";

// True for a name of the program's own output folders.
bool isOutputFolderName(std::string_view name);

// A name a listing engine keeps: not hidden, not one of the output folders.
bool isKeptLooseName(std::string_view name);

// An application bundle: a real folder whose name marks it as a package ending in ".app" (letter
// case counts: "Tool.APP" is an ordinary folder). A link named like one is a link, never the
// bundle it may point to.
bool isApplicationBundle(std::string_view name, ItemType type);
// The same for an item of a listing or a walk, whose values may be missing.
bool isApplicationBundle(const WalkEntry& entry);

} // namespace nuvato

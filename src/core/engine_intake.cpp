// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/engine_intake.h"

namespace nuvato {

// Sorts items by name and type into output folders, loose items to keep and application bundles,
// with the walk-entry test ending in the one by name and type.
bool isOutputFolderName(std::string_view name) {
    return name == organizedFolderName || name == reservedGroupedFolderName;
}

bool isKeptLooseName(std::string_view name) {
    return !isHiddenName(name) && !isOutputFolderName(name);
}

bool isApplicationBundle(std::string_view name, ItemType type) {
    return type == ItemType::directory && name.ends_with(".app") && isPackageName(name);
}

bool isApplicationBundle(const WalkEntry& entry) {
    // Missing values, or an unknown folder flag, mean no bundle.
    const bool realFolder = entry.values && entry.values->isDirectory.value_or(false) &&
                            !entry.values->isSymbolicLink.value_or(false);
    return realFolder && isApplicationBundle(entry.path.filename().native(), ItemType::directory);
}

} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/shown_paths.h"

#include "core/safe_placement.h"

namespace nuvato {

std::string shownBelowRoot(const Path& item, const std::vector<Path>& roots) {
    const std::string& path = item.native();
    for (const Path& root : roots) {
        std::string prefix = root.native();
        while (prefix.size() > 1 && prefix.back() == '/') {
            prefix.pop_back();
        }
        if (path.size() <= prefix.size() + 1 || path.compare(0, prefix.size(), prefix) != 0 ||
            path[prefix.size()] != '/') {
            continue;
        }
        // The walk builds its paths from the root as given, so what follows it is the rest.
        const Path below = Path(path.substr(prefix.size() + 1)).lexically_normal();
        const Path name = standardizedPath(root).filename();
        return (name.empty() ? below : name / below).string();
    }
    return path;
}

} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How every engine that removes equals honours reference folders: a member in a reference folder
// is always kept, the newest of them first, and a set made only of such members is left alone.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace nuvato {

// Moves the members in reference folders to the front, each part keeping the engine's own keep
// order, so the first member is the one kept (the newest reference when there is one). Returns how
// many members from the front stay: every reference member, or the first member when there is
// none; the whole group when all of them are references.
template <typename Member, typename InReference>
std::size_t keepReferencesFirst(std::vector<Member>& group, InReference inReference) {
    const auto firstNormal = std::stable_partition(group.begin(), group.end(), inReference);
    const auto references = static_cast<std::size_t>(firstNormal - group.begin());
    return std::max<std::size_t>(references, group.empty() ? 0 : 1);
}

} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"

#include <string>
#include <vector>

namespace nuvato {

// An item as the user knows it: its path below the chosen folder that reaches it (the first of
// `roots` that does), led by that folder's own name: "Pictures/IMG_0001.jpg" for
// /home/ann/Pictures/IMG_0001.jpg with /home/ann/Pictures chosen. The whole path when no root
// holds it.
std::string shownBelowRoot(const Path& item, const std::vector<Path>& roots);

} // namespace nuvato

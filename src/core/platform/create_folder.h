// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"

#include <cstdint>
#include <system_error>

namespace nuvato {

// mkdir -p: creates the folder and its missing parents. An existing folder (or a link to one) is
// success; any other item in the way is an error.
std::error_code createFolderWithParents(const Path& folder);

// How many folders this process has created through the platform so far. A Trash or state folder
// made after a walk began is then noticed without asking the disk again for every folder walked.
std::uint64_t folderCreationCount();
// Counts one more; every mkdir of the platform calls it.
void countFolderCreation();

} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"

#include <memory>
#include <system_error>

namespace nuvato {

// A depth-first walk below root that never follows a symbolic link (the root itself is followed:
// it is the folder the caller chose). Returns nullptr with ec set when the root cannot be opened
// or read.
std::unique_ptr<DirectoryWalk> openLocalWalk(const Path& root, const WalkOptions& options,
                                             std::error_code& ec);

} // namespace nuvato

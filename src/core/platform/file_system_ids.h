// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"

#include <cstdint>
#include <sys/types.h>

namespace nuvato {

// statfs's f_fsid of the file system holding the item at `path`, whose lstat gave `device`;
// asked once per device, as every item on a device shares it. 0 when it cannot be had.
std::uint64_t fileSystemIdOf(const Path& path, dev_t device);

} // namespace nuvato

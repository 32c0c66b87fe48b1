#pragma once

#include "core/platform/file_system.h"

#include <system_error>

namespace nuvato {

// mkdir -p: creates the folder and its missing parents. An existing folder (or a link to one) is
// success; any other item in the way is an error.
std::error_code createFolderWithParents(const Path& folder);

} // namespace nuvato

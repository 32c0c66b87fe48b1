#pragma once

#include "core/platform/file_system.h"

#include <system_error>

namespace nuvato {

// Moves an item to a new path and never replaces whatever is there: an existing destination
// gives file_exists, and so does a destination that appears while the move runs.
std::error_code moveWithoutReplacing(const Path& from, const Path& to);

} // namespace nuvato

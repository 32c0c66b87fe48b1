#pragma once

#include "core/platform/file_system.h"

#include <system_error>

namespace nuvato {

// Moves an item into the user's Trash by the freedesktop.org Trash specification.
std::error_code moveToTrash(const Path& item);

} // namespace nuvato

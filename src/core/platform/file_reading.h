// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"
#include "core/platform/unique_fd.h"

#include <memory>
#include <string>
#include <system_error>

namespace nuvato {

// Opens a regular file for reading. A link, FIFO, socket or device is refused before it is ever
// opened, and the type is checked again on the open descriptor in case the item was swapped.
UniqueFd openRegularFile(const Path& file, std::error_code& ec);

std::unique_ptr<ReadHandle> openLocalReadHandle(const Path& file, std::error_code& ec);

// Reads the whole file; a file larger than maxBytes is refused (file_too_large).
std::error_code readLocalWholeFile(const Path& file, std::size_t maxBytes, std::string& contents);

} // namespace nuvato

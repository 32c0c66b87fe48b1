// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace nuvato {

// The pieces of a freedesktop.org .trashinfo file.

// Percent-encodes every byte outside the URI unreserved set and "/", so any file name (newlines
// and bytes that are not UTF-8 included) survives the key=value line and decodes back exactly.
std::string percentEncodePath(std::string_view path);
// The inverse; nothing for a malformed escape.
std::optional<std::string> percentDecodePath(std::string_view encoded);

// "YYYY-MM-DDThh:mm:ss" in local time.
std::string trashDeletionDate(std::time_t when);

// The whole file: the group header, Path= and DeletionDate=.
std::string trashInfoText(std::string_view path, std::time_t deletedAt);

} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/file_system.h"

#include <cstddef>
#include <string_view>
#include <system_error>

namespace nuvato {

// A real Info.plist is a few kilobytes; anything larger than this is refused unread.
inline constexpr std::size_t maxPropertyListBytes = 1 << 20;

// Reads an XML or binary property list whose top level is a dictionary.
std::error_code readLocalPropertyList(const Path& file, PropertyListDictionary& dictionary);

// The same for property-list bytes already in memory.
std::error_code parsePropertyList(std::string_view data, PropertyListDictionary& dictionary);

} // namespace nuvato

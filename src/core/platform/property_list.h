#pragma once

#include "core/platform/file_system.h"

#include <system_error>

namespace nuvato {

// Reads an XML or binary property list whose top level is a dictionary.
std::error_code readLocalPropertyList(const Path& file, PropertyListDictionary& dictionary);

} // namespace nuvato

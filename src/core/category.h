#pragma once

#include <string_view>

#include "core/records.h"

namespace nuvato {

// The category of a file from its name alone (the last path component, as bytes). Pure; safe from
// any thread.
NuvatoCategory lightningCategory(std::string_view fileName);

} // namespace nuvato

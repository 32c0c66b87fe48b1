#pragma once

#include "core/records.h"

#include <optional>
#include <string_view>

namespace nuvato {

// The category of a file from its name alone (the last path component, as bytes). Pure; safe from
// any thread.
NuvatoCategory lightningCategory(std::string_view fileName);

// The category that the lower-cased extension alone gives (images, video, audio, archives, code or
// documents), or nothing. Grouping's extension lists are the same rows under other names.
std::optional<NuvatoCategory> categoryForExtension(std::string_view lowerExtension);

} // namespace nuvato

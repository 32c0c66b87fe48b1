// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/records.h"

#include <optional>
#include <span>
#include <string_view>

namespace nuvato {

// The category of a file from its name alone (the last path component, as bytes). Pure; safe from
// any thread.
NuvatoCategory lightningCategory(std::string_view fileName);

// The category that the lower-cased extension alone gives (images, video, audio, archives, code or
// documents), or nothing. Grouping's extension lists are the same rows under other names.
std::optional<NuvatoCategory> categoryForExtension(std::string_view lowerExtension);

// The lower-cased extensions that give `category` by themselves; empty for applications (the
// "app" extension), bills (a carrier extension and a keyword) and other.
std::span<const std::string_view> extensionsOf(NuvatoCategory category);

// The extensions on which a bill keyword in the name makes the file a bill.
std::span<const std::string_view> billCarrierExtensions();

} // namespace nuvato

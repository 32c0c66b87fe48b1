// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the Info.plist of a bundle, through the reader Merge uses: XML and binary property
// lists alike must come back as a dictionary or an error, never a crash.

#include "core/platform/property_list.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nuvato::PropertyListDictionary dictionary;
    (void)nuvato::parsePropertyList(std::string_view(reinterpret_cast<const char*>(data), size),
                                    dictionary);
    return 0;
}

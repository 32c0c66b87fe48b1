// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a file name through every name rule: classification, group type and family stem,
// bill name test, period and vendor key. None may crash, hang or give an empty answer where the
// rules promise text, a family stem is always one folder name, and case alone never changes an
// answer of the bill rules.

#include "core/bill_names.h"
#include "core/category.h"
#include "core/group_rules.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string asciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const nuvato::Timestamp modified(std::chrono::seconds(1'740'000'000));

    (void)nuvato::lightningCategory(name);
    require(!nuvato::groupType(name).empty());
    // The stem names a folder that Group creates: from a real file name (no "/", no NUL) it must
    // stay one name inside the type folder.
    const std::string stem = nuvato::normalizeFamilyStem(name);
    require(!stem.empty());
    if (name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos) {
        require(stem.find('/') == std::string::npos && stem != "." && stem != "..");
    }

    const bool bill = nuvato::isBillFileName(name);
    const bool clean = nuvato::isCleanBillName(name);
    const std::string period = nuvato::parseBillPeriod(name, modified);
    const std::string vendor = nuvato::normalizeBillVendorKey(name);
    require(period.size() >= 7 && !vendor.empty());

    const std::string lower = asciiLower(name);
    require(nuvato::isBillFileName(lower) == bill);
    require(nuvato::isCleanBillName(lower) == clean);
    require(nuvato::parseBillPeriod(lower, modified) == period);
    require(nuvato::normalizeBillVendorKey(lower) == vendor);
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/decimal_text.h"

#include <charconv>

namespace nuvato {

std::string decimalText(double value, int fractionDigits) {
    // Room for the 309 integer digits of the largest double, a sign, a point and the fraction.
    char text[400];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, fractionDigits);
    if (result.ec != std::errc()) {
        return {};
    }
    return std::string(text, result.ptr);
}

} // namespace nuvato

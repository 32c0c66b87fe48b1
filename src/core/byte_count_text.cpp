// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/byte_count_text.h"

#include "core/decimal_text.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace nuvato {
namespace {

// Writes a byte count by trying the units from the smallest up and taking the first in which the
// rounded value stays below 1000, with the last unit taking whatever is left.
struct Unit {
    const char* name;
    double size;
    int fractionDigits;
};

constexpr std::array<Unit, 6> units{{
    {"KB", 1e3, 0},
    {"MB", 1e6, 1},
    {"GB", 1e9, 2},
    {"TB", 1e12, 2},
    {"PB", 1e15, 2},
    {"EB", 1e18, 2},
}};

double roundTo(double value, int fractionDigits) {
    const double scale = std::pow(10.0, fractionDigits);
    return std::round(value * scale) / scale;
}

} // namespace

std::string byteCountText(std::int64_t bytes) {
    const bool negative = bytes < 0;
    // The magnitude as unsigned, so INT64_MIN has one too.
    const std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(bytes) + 1 : static_cast<std::uint64_t>(bytes);
    const char* sign = negative ? "-" : "";
    char text[64];
    if (magnitude < 1000) {
        std::snprintf(text, sizeof text, "%s%llu %s", sign,
                      static_cast<unsigned long long>(magnitude),
                      magnitude == 1 ? "byte" : "bytes");
        return text;
    }
    const double value = static_cast<double>(magnitude);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Unit& unit = units[i];
        // Rounding comes before the comparison: 999,500 bytes round to 1000 KB, so the loop moves
        // on and writes "1 MB".
        const double scaled = roundTo(value / unit.size, unit.fractionDigits);
        // The last unit is accepted at any value, so the loop always returns; the largest
        // magnitude, 2^63, is only about 9.22 EB.
        if (scaled < 1000 || i + 1 == units.size()) {
            std::string number = decimalText(scaled, unit.fractionDigits);
            // Whole kilobytes have no point and must skip this, or "500" would be cut to "5".
            if (number.find('.') != std::string::npos) { // "1.50" reads "1.5", "2.00" reads "2"
                number.erase(number.find_last_not_of('0') + 1);
                if (number.back() == '.') {
                    number.pop_back();
                }
            }
            return sign + number + " " + unit.name;
        }
    }
    return {};
}

} // namespace nuvato

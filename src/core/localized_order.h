// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace nuvato {

// The order a file manager shows names in: letter case ignored, runs of digits compared by numeric
// value ("file2" before "file10"). Built on ICU's collator; safe to call from any thread.
// Text is read as UTF-8, invalid bytes as U+FFFD. Returns <0, 0 or >0.
int localizedStandardCompare(std::string_view a, std::string_view b);

// a sorts before b in that order.
inline bool localizedStandardLess(std::string_view a, std::string_view b) {
    return localizedStandardCompare(a, b) < 0;
}

} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace nuvato {

// An absolute point in time with sub-second precision (nanoseconds on Linux).
using Timestamp = std::chrono::system_clock::time_point;

// The earliest time any record uses: stands in for a modification time the system does not report.
// The clock counts nanoseconds in 64 bits (about 1678 to 2262), so this is 1748-03-26T07:33:20Z:
// earlier than any real file time, and still far enough inside the range that the age of it
// (now minus distantPast) does not overflow.
inline constexpr Timestamp distantPast() {
    return Timestamp(std::chrono::seconds(-7'000'000'000LL));
}

inline double secondsSince1970(Timestamp t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// The time with its fraction of a second dropped (toward the earlier second).
inline Timestamp wholeSeconds(Timestamp t) {
    return std::chrono::floor<std::chrono::seconds>(t);
}

} // namespace nuvato

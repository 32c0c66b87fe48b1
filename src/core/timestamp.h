#pragma once

#include <chrono>

namespace nuvato {

// An absolute point in time with sub-second precision (nanoseconds on Linux).
using Timestamp = std::chrono::system_clock::time_point;

// The earliest time any record uses: stands in for a modification time the system does not report.
// 0001-01-01T00:00:00Z, far enough from the representable limits that subtracting two times never
// overflows.
inline constexpr Timestamp distantPast() {
    return Timestamp(std::chrono::seconds(-62135596800LL));
}

inline double secondsSince1970(Timestamp t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// The time with its fraction of a second dropped (toward the earlier second).
inline Timestamp wholeSeconds(Timestamp t) {
    return std::chrono::floor<std::chrono::seconds>(t);
}

} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The resident memory of this process, for benchmarks that report the peak of one run.

#include <cstdint>

namespace nuvato::bench {

// Current resident set, in bytes (VmRSS); 0 when unknown.
std::int64_t currentResidentBytes();
// Largest resident set since the process started or since the last resetPeakResident(), in bytes
// (VmHWM, which also bounds getrusage's ru_maxrss); 0 when unknown.
std::int64_t peakResidentBytes();
// Hands freed heap back to the system and restarts the peak from the current resident set, so the
// next peakResidentBytes() tells what the following run needed. False when the system cannot.
bool resetPeakResident();

} // namespace nuvato::bench

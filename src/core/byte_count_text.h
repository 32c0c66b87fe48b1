// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace nuvato {

// A byte count in the decimal file-size style (1 KB = 1000 bytes), independent of the locale:
// "0 bytes", "1 byte", "999 bytes", "1 KB", "999 KB", "1 MB", "1.5 MB", "2.25 GB", "1.02 TB".
// Whole kilobytes, up to one fraction digit for megabytes and two from gigabytes up, trailing zeros
// dropped; a value that rounds up to 1000 of a unit is written in the next unit. Negative counts
// read as their magnitude with a leading minus.
std::string byteCountText(std::int64_t bytes);

} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/peak_memory.h"

#include <fstream>
#include <malloc.h>
#include <string>

namespace nuvato::bench {
namespace {

// Reads this process's memory figures from the kernel's status text: "VmRSS: 2048 kB" gives 2048 *
// 1024 = 2097152 bytes, as stoll skips the blanks and stops at the unit.
std::int64_t statusKibibytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(key + ":")) {
            return std::stoll(line.substr(key.size() + 1)) * 1024;
        }
    }
    return 0;
}

} // namespace

std::int64_t currentResidentBytes() {
    return statusKibibytes("VmRSS");
}

std::int64_t peakResidentBytes() {
    return statusKibibytes("VmHWM");
}

bool resetPeakResident() {
    // Comes first, so that freed heap does not count in the new starting mark.
    malloc_trim(0);
    // "5" resets the high-water mark of the resident set (Linux 4.0 and later).
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // Forces the write now, so that the stream's state shows whether it worked.
    clear.flush();
    return static_cast<bool>(clear);
}

} // namespace nuvato::bench

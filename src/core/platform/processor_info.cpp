// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/processor_info.h"

#include <cerrno>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace nuvato {

// Asks the system for processor counts and memory size, and replaces an unusable answer with a
// fixed one: 1 for a count, 0 for memory. The affinity count falls back on the other count, so
// neither goes below 1.
std::int64_t logicalProcessorCount() {
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<std::int64_t>(count) : 1;
}

std::int64_t activeProcessorCount() {
    // A fixed cpu_set_t holds 1,024 processors; grow the set until the kernel's mask fits.
    for (std::size_t processors = 1024; processors <= (std::size_t{1} << 20); processors *= 2) {
        cpu_set_t* set = CPU_ALLOC(processors);
        if (set == nullptr) {
            break;
        }
        // The size in bytes, which may be rounded up from the processor count; the kernel and the
        // _S macros must all be given this same value.
        const std::size_t size = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(size, set);
        if (sched_getaffinity(0, size, set) == 0) {
            const int count = CPU_COUNT_S(size, set);
            CPU_FREE(set);
            return count > 0 ? count : 1;
        }
        CPU_FREE(set);
        if (errno != EINVAL) {
            break;
        }
    }
    return logicalProcessorCount();
}

std::uint64_t physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    // Widened before multiplying, as the product can exceed a 32-bit long.
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

} // namespace nuvato

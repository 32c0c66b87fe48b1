// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace nuvato {

// Processors the machine has (at least 1).
std::int64_t logicalProcessorCount();
// Processors this process may run on: its CPU affinity, which a container or taskset narrows
// (at least 1).
std::int64_t activeProcessorCount();
// Physical memory of the machine in bytes (0 when the system does not say).
std::uint64_t physicalMemoryBytes();

} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/platform/memory_pressure_watch.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace nuvato {

// How much parallel work the machine can take: processor counts, memory size and the
// memory-pressure flag, watched for the life of the process.
class LightningScheduler {
public:
    static LightningScheduler& shared();

    const std::int64_t logicalCPUs;
    const std::int64_t activeCPUs;
    const std::uint64_t physicalMemoryBytes;

    [[nodiscard]] bool isMemoryPressured() const;
    void setMemoryPressured(bool pressured);
    // Stops following the system's memory pressure and clears the flag; from then on only
    // setMemoryPressured() and handleMemoryPressureEvent() change it. For a host that drives the
    // flag itself, such as a test that must not see the machine's own memory stalls.
    void stopWatchingMemoryPressure();

    // 2 x active clamped to 4..32; under pressure max(active, 2).
    [[nodiscard]] std::int64_t metadataConcurrency() const;
    // active clamped to 2..8; under pressure 2..4.
    [[nodiscard]] std::int64_t hashingConcurrency() const;

    // The rules for a given processor count, for tests and the table.
    static std::int64_t metadataConcurrency(std::int64_t activeCPUs, bool pressured);
    static std::int64_t hashingConcurrency(std::int64_t activeCPUs, bool pressured);

    // The memory-pressure event handler: warning or critical sets the flag and then, with the lock
    // released, empties HashCache::shared(); an event with neither level clears the flag.
    static void handleMemoryPressureEvent(MemoryPressureLevels levels);

    ~LightningScheduler();

private:
    LightningScheduler();
    mutable std::mutex lock_;
    bool isMemoryPressured_ = false;
    std::unique_ptr<MemoryPressureWatch> memoryPressureSource_;
};

} // namespace nuvato

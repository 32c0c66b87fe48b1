// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scheduler.h"

#include "core/hash_cache.h"
#include "core/platform/processor_info.h"

#include <algorithm>

namespace nuvato {

LightningScheduler& LightningScheduler::shared() {
    // Never destroyed: the watch thread may still be delivering an event while the process exits.
    static LightningScheduler* const instance = new LightningScheduler();
    return *instance;
}

LightningScheduler::LightningScheduler()
    : logicalCPUs(logicalProcessorCount()), activeCPUs(activeProcessorCount()),
      physicalMemoryBytes(nuvato::physicalMemoryBytes()) {
    // The handler empties the cache; make sure it exists before the first event can arrive.
    HashCache::shared();
    // An event arriving now waits in shared() until this construction has finished.
    memoryPressureSource_ = MemoryPressureWatch::start(
        [](MemoryPressureLevels levels) { handleMemoryPressureEvent(levels); });
}

LightningScheduler::~LightningScheduler() = default;

bool LightningScheduler::isMemoryPressured() const {
    std::lock_guard guard(lock_);
    return isMemoryPressured_;
}

void LightningScheduler::setMemoryPressured(bool pressured) {
    std::lock_guard guard(lock_);
    isMemoryPressured_ = pressured;
}

void LightningScheduler::stopWatchingMemoryPressure() {
    // The watch's thread is joined before the flag is cleared, so no late event can set it again.
    // Not under the lock: the thread's handler takes it.
    memoryPressureSource_.reset();
    setMemoryPressured(false);
}

std::int64_t LightningScheduler::metadataConcurrency() const {
    return metadataConcurrency(activeCPUs, isMemoryPressured());
}

std::int64_t LightningScheduler::hashingConcurrency() const {
    return hashingConcurrency(activeCPUs, isMemoryPressured());
}

std::int64_t LightningScheduler::metadataConcurrency(std::int64_t activeCPUs, bool pressured) {
    if (pressured) {
        return std::max<std::int64_t>(activeCPUs, 2);
    }
    return std::clamp<std::int64_t>(2 * activeCPUs, 4, 32);
}

std::int64_t LightningScheduler::hashingConcurrency(std::int64_t activeCPUs, bool pressured) {
    return std::clamp<std::int64_t>(activeCPUs, 2, pressured ? 4 : 8);
}

void LightningScheduler::handleMemoryPressureEvent(MemoryPressureLevels levels) {
    LightningScheduler& scheduler = shared();
    if (levels.warning || levels.critical) {
        scheduler.setMemoryPressured(true);
        // After the scheduler's lock is released: the two locks are never held together.
        HashCache::shared().clear();
    } else {
        scheduler.setMemoryPressured(false);
    }
}

} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>

namespace nuvato {

// The stage an engine is in, for engines that have stages.
enum class ProgressStage : std::uint8_t {
    none,
    walking,
    sampling,
    hashing,
    deciding,
    appBuilds,
    folders,
    files,
    organizing,
};

// Live counters an engine raises as it goes; front ends sample them. Engines take a pointer that is
// null when nobody listens. Relaxed atomics: counting costs no lock.
struct ProgressSink {
    std::atomic<std::int64_t> itemsExamined{0};
    std::atomic<std::int64_t> bytesExamined{0};
    std::atomic<ProgressStage> stage{ProgressStage::none};

    void reset() {
        itemsExamined.store(0, std::memory_order_relaxed);
        bytesExamined.store(0, std::memory_order_relaxed);
        stage.store(ProgressStage::none, std::memory_order_relaxed);
    }
};

inline void addItemsExamined(ProgressSink* sink, std::int64_t count) {
    if (sink != nullptr) {
        sink->itemsExamined.fetch_add(count, std::memory_order_relaxed);
    }
}

inline void addBytesExamined(ProgressSink* sink, std::int64_t bytes) {
    if (sink != nullptr) {
        sink->bytesExamined.fetch_add(bytes, std::memory_order_relaxed);
    }
}

inline void enterStage(ProgressSink* sink, ProgressStage stage) {
    if (sink != nullptr) {
        sink->stage.store(stage, std::memory_order_relaxed);
    }
}

// "walking", "sampling", "hashing", ...; empty for none.
const char* stageName(ProgressStage stage);

} // namespace nuvato

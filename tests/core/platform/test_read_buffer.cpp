// SPDX-License-Identifier: GPL-3.0-or-later
// Read buffers: page aligned and of the size asked, whichever memory they come from; the thread's
// reused block never serves two buffers at once.

#include "core/platform/read_buffer.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nuvato {
namespace {

bool isPageAligned(const std::byte* data) {
    return reinterpret_cast<std::uintptr_t>(data) % 4096 == 0;
}

// Writes a pattern over the whole buffer and reads it back.
bool holdsWhatIsWritten(const ReadBuffer& buffer, unsigned seed) {
    const auto bytes = buffer.bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::byte>((i * 31 + seed) & 0xff);
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != static_cast<std::byte>((i * 31 + seed) & 0xff)) {
            return false;
        }
    }
    return true;
}

TEST(ReadBuffer, EverySizeIsAlignedWritableAndAsAsked) {
    const std::vector<std::pair<std::string, std::size_t>> sizes = {
        {"one byte", 1},
        {"a page and a byte", 4097},
        {"the largest reused size", 256 * 1024},
        {"just above it", 256 * 1024 + 1},
        {"just below a huge page", 2 * 1024 * 1024 - 1},
        {"several huge pages", 5 * 1024 * 1024 + 3},
    };
    for (const auto& [name, size] : sizes) {
        const ReadBuffer buffer(size);
        ASSERT_EQ(buffer.bytes().size(), size) << name;
        EXPECT_TRUE(isPageAligned(buffer.bytes().data())) << name;
        EXPECT_TRUE(holdsWhatIsWritten(buffer, 7)) << name;
    }
    EXPECT_TRUE(ReadBuffer(0).bytes().empty());
}

TEST(ReadBuffer, BuffersAliveAtOnceNeverShareMemory) {
    // Two small ones on one thread: only one can be the thread's block.
    auto first = std::make_unique<ReadBuffer>(64 * 1024);
    const ReadBuffer second(64 * 1024);
    ASSERT_NE(first->bytes().data(), second.bytes().data());
    ASSERT_TRUE(holdsWhatIsWritten(*first, 1));
    ASSERT_TRUE(holdsWhatIsWritten(second, 2));
    EXPECT_TRUE(holdsWhatIsWritten(*first, 1)); // the second wrote nothing into the first

    // Given back, the block serves the next buffer; other threads have blocks of their own.
    const std::byte* reused = first->bytes().data();
    first.reset();
    const ReadBuffer again(1000);
    EXPECT_EQ(again.bytes().data(), reused);
    std::vector<const std::byte*> others(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < others.size(); ++i) {
        threads.emplace_back([&others, i] {
            const ReadBuffer mine(64 * 1024);
            others[i] = mine.bytes().data();
            EXPECT_TRUE(holdsWhatIsWritten(mine, static_cast<unsigned>(i)));
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::byte* other : others) {
        EXPECT_NE(other, again.bytes().data());
        EXPECT_NE(other, second.bytes().data());
    }
}

} // namespace
} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/read_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sys/mman.h>

namespace nuvato {
namespace {

constexpr std::size_t smallPage = 4096;
constexpr std::size_t hugePage = 2 * 1024 * 1024;
// Buffers up to this size are one block per thread, kept for the thread's life. Taking one from
// malloc and giving it back for every file leaves its arenas full of freed holes between the
// run's long-lived allocations, several times the memory of the buffers themselves.
constexpr std::size_t reusedUpTo = 256 * 1024;

std::size_t roundedUp(std::size_t size, std::size_t unit) {
    return (size + unit - 1) / unit * unit;
}

struct FreeBlock {
    void operator()(std::byte* block) const { std::free(block); }
};

// The thread's block, and whether a buffer holds it now.
struct ThreadBlock {
    std::unique_ptr<std::byte, FreeBlock> block;
    bool taken = false;
};

ThreadBlock& threadBlock() {
    thread_local ThreadBlock block;
    return block;
}

} // namespace

ReadBuffer::ReadBuffer(std::size_t size) {
    if (size == 0) {
        return;
    }
    if (ThreadBlock& reused = threadBlock(); size <= reusedUpTo && !reused.taken) {
        if (!reused.block) {
            reused.block.reset(static_cast<std::byte*>(std::aligned_alloc(smallPage, reusedUpTo)));
        }
        if (reused.block) {
            reused.taken = true;
            data_ = reused.block.get();
            size_ = size;
            reused_ = true;
            return;
        }
    }
    if (size <= reusedUpTo) {
        void* memory = std::aligned_alloc(smallPage, roundedUp(size, smallPage));
        if (memory == nullptr) {
            return;
        }
        data_ = static_cast<std::byte*>(memory);
        size_ = size;
        return;
    }
    if (size < hugePage) {
        // Too small for a huge page: mapped on its own, so it goes back the moment it is done.
        const std::size_t rounded = roundedUp(size, smallPage);
        void* mapping =
            mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) {
            return;
        }
        data_ = static_cast<std::byte*>(mapping);
        size_ = size;
        mapped_ = rounded;
        return;
    }
    // Mapped with one huge page to spare, then trimmed to a 2 MiB boundary: malloc would keep a
    // freed block of this size in its arena instead of giving it back.
    const std::size_t rounded = roundedUp(size, hugePage);
    void* mapping = mmap(nullptr, rounded + hugePage, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        return;
    }
    auto* const start = static_cast<std::byte*>(mapping);
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::size_t lead = roundedUp(address, hugePage) - address;
    if (lead > 0) {
        munmap(start, lead);
    }
    munmap(start + lead + rounded, hugePage - lead);
    madvise(start + lead, rounded, MADV_HUGEPAGE); // a hint; without it the buffer works the same
    data_ = start + lead;
    size_ = size;
    mapped_ = rounded;
}

ReadBuffer::~ReadBuffer() {
    if (reused_) {
        threadBlock().taken = false;
    } else if (mapped_ > 0) {
        munmap(data_, mapped_);
    } else {
        std::free(data_);
    }
}

} // namespace nuvato

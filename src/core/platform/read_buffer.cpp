// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/platform/read_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace nuvato {
namespace {

constexpr std::size_t smallPage = 4096;
constexpr std::size_t hugePage = 2 * 1024 * 1024;

std::size_t roundedUp(std::size_t size, std::size_t unit) {
    return (size + unit - 1) / unit * unit;
}

} // namespace

ReadBuffer::ReadBuffer(std::size_t size) {
    if (size == 0) {
        return;
    }
    if (size < hugePage) {
        // Too small for a huge page: malloc's own arenas hand it out and take it back cheaply.
        void* memory = std::aligned_alloc(smallPage, roundedUp(size, smallPage));
        if (memory == nullptr) {
            return;
        }
        data_ = static_cast<std::byte*>(memory);
        size_ = size;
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
    if (mapped_ > 0) {
        munmap(data_, mapped_);
    } else {
        std::free(data_);
    }
}

} // namespace nuvato

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <span>

namespace nuvato {

// Memory for reads out of the page cache, page aligned: the kernel copies into an aligned buffer
// at several times the speed of one that malloc placed a few bytes past a page boundary. Up to
// 256 KiB it is a block the thread keeps and hands to one buffer at a time; larger, it is mapped
// on its own (from 2 MiB on aligned to 2 MiB and backed by huge pages where the kernel offers
// them, which spare the TLB) and goes back to the system the moment it is destroyed. A buffer
// lives on the thread that made it.
class ReadBuffer {
public:
    explicit ReadBuffer(std::size_t size);
    ~ReadBuffer();
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;

    // Empty when the memory could not be had.
    [[nodiscard]] std::span<std::byte> bytes() const { return {data_, size_}; }

private:
    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0; // the length of the own mapping; 0 when the memory is malloc's
    bool reused_ = false;    // the thread's block
};

} // namespace nuvato

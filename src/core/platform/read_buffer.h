// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <span>

namespace nuvato {

// Memory for reads out of the page cache, page aligned: the kernel copies into an aligned buffer
// at several times the speed of one that malloc placed a few bytes past a page boundary. From
// 2 MiB on it is mapped on its own, aligned to 2 MiB and backed by huge pages where the kernel
// offers them (they spare the TLB), and goes back to the system the moment it is destroyed.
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
};

} // namespace nuvato

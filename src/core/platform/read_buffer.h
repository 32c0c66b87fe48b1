#pragma once

#include <cstddef>
#include <span>

namespace nuvato {

// Memory for large reads out of the page cache. Aligned to 2 MiB and backed by huge pages where
// the kernel offers them: the kernel copies into an aligned buffer at several times the speed of
// one that malloc placed a few bytes past a page boundary, and huge pages spare the TLB.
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
};

} // namespace nuvato

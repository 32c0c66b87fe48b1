#include "core/platform/read_buffer.h"

#include <cstdlib>
#include <sys/mman.h>

namespace nuvato {
namespace {

constexpr std::size_t hugePage = 2 * 1024 * 1024;

} // namespace

ReadBuffer::ReadBuffer(std::size_t size) {
    const std::size_t rounded = (size + hugePage - 1) / hugePage * hugePage;
    void* memory = std::aligned_alloc(hugePage, rounded);
    if (memory == nullptr) {
        return;
    }
    madvise(memory, rounded, MADV_HUGEPAGE); // a hint; without it the buffer works the same
    data_ = static_cast<std::byte*>(memory);
    size_ = size;
}

ReadBuffer::~ReadBuffer() {
    std::free(data_);
}

} // namespace nuvato

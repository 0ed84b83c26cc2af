#include "platform/base/memory_blocks.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace {

constexpr uintptr_t HugePage = uintptr_t(2) << 20;
constexpr uintptr_t Page = 4096;

} // namespace

TMemoryBlock::TMemoryBlock(size_t size) : size_(size) {
    // Mapped with room to start at a huge page's boundary; the slack on
    // either side is given back.
    const uintptr_t rounded = (uintptr_t(size) + Page - 1) & ~(Page - 1);
    const uintptr_t mapped = rounded + HugePage;
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t start = (at + HugePage - 1) & ~(HugePage - 1);
    if (start > at) munmap(p, start - at);
    if (at + mapped > start + rounded)
        munmap(reinterpret_cast<void*>(start + rounded), at + mapped - start - rounded);
    data_ = reinterpret_cast<char*>(start);
    // Both are advice: without them the pages come one fault at a time.
    madvise(data_, rounded, MADV_HUGEPAGE);
    madvise(data_, rounded, MADV_POPULATE_WRITE);
}

TMemoryBlock::~TMemoryBlock() {
    if (data_) munmap(data_, size_);
}

TMemoryBlock::TMemoryBlock(TMemoryBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

TMemoryBlock& TMemoryBlock::operator=(TMemoryBlock&& other) noexcept {
    if (this != &other) {
        if (data_) munmap(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

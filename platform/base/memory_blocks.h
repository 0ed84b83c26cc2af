#pragma once
// TMemoryBlock: a large block of memory for a store that fills it front to
// back and keeps it (the terminal's lines). Its pages are made present when
// the block is made, in one call, in huge pages where the system offers them:
// filling it then costs no page fault per page, which in a virtual machine
// costs more than writing the page.

#include <cstddef>

class TMemoryBlock {
public:
    TMemoryBlock() = default;
    // size bytes, zero-filled; throws std::bad_alloc when there is no memory.
    explicit TMemoryBlock(size_t size);
    ~TMemoryBlock();
    TMemoryBlock(TMemoryBlock&& other) noexcept;
    TMemoryBlock& operator=(TMemoryBlock&& other) noexcept;
    TMemoryBlock(const TMemoryBlock&) = delete;
    TMemoryBlock& operator=(const TMemoryBlock&) = delete;

    char* data() const { return data_; }
    size_t size() const { return size_; }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
};

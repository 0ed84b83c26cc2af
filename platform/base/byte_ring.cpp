/*
 * Copies bytes in and out of the ring in at most two pieces, one up to the buffer's end and one
 * from its start. Only head_ and size_ are kept; the tail follows from them.
 */
#include "platform/base/byte_ring.h"

#include <algorithm>
#include <cstring>

TByteRing::TByteRing(size_t capacity)
    : data_(new uint8_t[std::max<size_t>(capacity, 1)]), capacity_(std::max<size_t>(capacity, 1)) {}

size_t TByteRing::Write(const void* data, size_t count) {
    const size_t n = std::min(count, Room());
    const size_t tail = WriteIndex();
    // With capacity 8, tail 6 and n 5, two bytes go to the end and three to the start.
    const size_t first = std::min(n, capacity_ - tail);
    const auto* in = static_cast<const uint8_t*>(data);
    std::memcpy(data_.get() + tail, in, first);
    std::memcpy(data_.get(), in + first, n - first);
    size_ += n;
    return n;
}

size_t TByteRing::Read(void* out, size_t count) {
    const size_t n = std::min(count, size_);
    const size_t first = std::min(n, capacity_ - head_);
    auto* to = static_cast<uint8_t*>(out);
    std::memcpy(to, data_.get() + head_, first);
    std::memcpy(to + first, data_.get(), n - first);
    head_ = (head_ + n) % capacity_;
    size_ -= n;
    return n;
}

void TByteRing::Clear() {
    head_ = 0;
    size_ = 0;
}

void TByteRing::Grow(size_t capacity) {
    if (capacity <= capacity_) return;
    std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
    // Read takes size_ down to 0, so the count is saved before it unwraps the bytes into the new
    // buffer.
    const size_t n = size_;
    Read(grown.get(), n);
    data_.swap(grown);
    capacity_ = capacity;
    head_ = 0;
    size_ = n;
}

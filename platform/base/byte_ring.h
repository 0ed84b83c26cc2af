#pragma once
// TByteRing: a fixed-capacity FIFO of bytes, written at its tail and read at
// its head, wrapping round. It never overwrites: a write takes at most the
// room there is and says how much it took. Not thread-safe: the owner locks.

#include <cstddef>
#include <cstdint>
#include <memory>

class TByteRing {
public:
    explicit TByteRing(size_t capacity);

    size_t Capacity() const { return capacity_; }
    size_t Waiting() const { return size_; }
    size_t Room() const { return capacity_ - size_; }
    bool Empty() const { return size_ == 0; }

    // Where the next read starts and the next write lands (0 .. capacity-1).
    size_t ReadIndex() const { return head_; }
    size_t WriteIndex() const { return (head_ + size_) % capacity_; }

    // Appends up to Room() bytes; returns how many were taken.
    size_t Write(const void* data, size_t count);
    // Moves up to count waiting bytes to out, oldest first; returns how many.
    size_t Read(void* out, size_t count);
    // Empties the ring and puts both indices back at 0.
    void Clear();
    // Enlarges the ring to capacity (a smaller value does nothing), keeping
    // what waits, in order.
    void Grow(size_t capacity);

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t capacity_;
    size_t head_ = 0;
    size_t size_ = 0;
};

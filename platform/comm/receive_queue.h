#pragma once
// The input queue of a port: what its thread read from the device, until a
// read takes it. It starts with enough for one 20 ms poll of a line far
// faster than any this program offers and grows while a flood outruns the
// reader, up to CommInQueueLimit, what one receive tick takes at most. Full
// at that size, the thread stops reading, so the device's own flow control
// holds the sender back, until a read frees half of it. Not locked: the
// port's mutex guards it.

#include "platform/base/byte_ring.h"

#include <cstddef>
#include <cstdint>

namespace comm {

class ReceiveQueue {
public:
    static constexpr size_t kStart = 64 * 1024;

    ReceiveQueue();

    // SetupComm: holds at least size bytes from now on.
    void grow(size_t size);
    // Room for the next read from the device, held bytes kept aside
    // elsewhere counted against it; grows when full. None pauses reading.
    size_t room(size_t held = 0);
    // Bytes read from the device: how many it took.
    size_t put(const void* bytes, size_t count);
    // A read of the caller's; resume: reading was paused and may go on.
    size_t take(void* buffer, size_t count, bool& resume);
    // Drops what waits (a purge); true when reading was paused and may go
    // on. Bytes read while it happened are dropped too (purges()).
    bool clear();
    // How many purges there were: bytes read before one are dropped.
    uint64_t purges() const { return purges_; }
    size_t waiting() const { return ring_.Waiting(); }

private:
    TByteRing ring_;
    bool paused_ = false; // full at its limit: reading stopped until it drains
    uint64_t purges_ = 0;
};

} // namespace comm

/*
 * Wraps a byte ring with growth and a pause: room() doubles a full ring up to the limit, and when
 * it returns 0, a later take() or clear() reports that reading may go on.
 */
#include "platform/comm/receive_queue.h"

#include "platform/comm/comm.h"

#include <algorithm>

namespace comm {

ReceiveQueue::ReceiveQueue() : ring_(kStart) {}

void ReceiveQueue::grow(size_t size) {
    ring_.Grow(size);
}

size_t ReceiveQueue::room(size_t held) {
    if (ring_.Room() == 0 && ring_.Capacity() < CommInQueueLimit)
        ring_.Grow(std::min<size_t>(ring_.Capacity() * 2, CommInQueueLimit));
    // held may exceed the free space; uncapped, the unsigned difference would wrap to a huge room.
    const size_t room = ring_.Room() - std::min(ring_.Room(), held);
    paused_ = room == 0;
    return room;
}

size_t ReceiveQueue::put(const void* bytes, size_t count) {
    return ring_.Write(bytes, count);
}

size_t ReceiveQueue::take(void* buffer, size_t count, bool& resume) {
    const size_t taken = ring_.Read(buffer, count);
    resume = paused_ && ring_.Waiting() <= ring_.Capacity() / 2;
    if (resume) paused_ = false;
    return taken;
}

bool ReceiveQueue::clear() {
    ring_.Clear();
    ++purges_;
    const bool wasPaused = paused_;
    paused_ = false;
    return wasPaused;
}

} // namespace comm

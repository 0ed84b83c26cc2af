/*
 * Keeps the waiting bytes as pieces with their total in queued_, and one time stamp, since_, for
 * the head's deadline. After a write the sender calls advance and, separately, tookAt, as advance
 * leaves since_ alone.
 */
#include "platform/comm/send_queue.h"

#include <algorithm>
#include <utility>

namespace comm {

DWORD SendQueue::offer(const void* bytes, DWORD count) {
    // queued_ stays within the limit, so the subtraction cannot wrap.
    const DWORD taken = std::min(count, CommSendQueueLimit - queued_);
    if (taken == 0) return 0;
    // A piece that finds the queue empty is at its head from now on.
    if (pieces_.empty()) since_ = Clock::now();
    pieces_.push_back({QByteArray(static_cast<const char*>(bytes), qsizetype(taken))});
    queued_ += taken;
    return taken;
}

QByteArrayView SendQueue::head() const {
    const Piece& head = pieces_.front();
    return QByteArrayView(head.bytes).sliced(head.sent);
}

// n must not exceed head().size(), or the piece is not popped and queued_ goes wrong.
void SendQueue::advance(qsizetype n) {
    Piece& head = pieces_.front();
    head.sent += n;
    queued_ -= DWORD(n);
    if (head.sent == head.bytes.size()) pieces_.pop_front();
}

int SendQueue::waitMs(DWORD stallMs) const {
    if (pieces_.empty() || stallMs == 0) return -1;
    // Rounded up: 0.3 ms left gives 1, not 0, so the wait does not end before stalled turns true.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        since_ + std::chrono::milliseconds(stallMs) - Clock::now());
    return int(std::clamp<int64_t>(left.count(), 0, 1 << 30));
}

bool SendQueue::stalled(Clock::time_point now, DWORD stallMs) const {
    return !pieces_.empty() && stallMs != 0 && now >= since_ + std::chrono::milliseconds(stallMs);
}

void SendQueue::clear() {
    pieces_.clear();
    queued_ = 0;
}

void SendQueue::drop(DWORD& lost) {
    // Added, not set: losses pile up until takeLoss.
    lost += queued_;
    clear();
}

void SendQueue::dropGone() {
    drop(loss_.gone);
}

void SendQueue::dropStalled(DWORD stallMs, bool flowControl) {
    loss_.stallMs = stallMs;
    loss_.flowControl = flowControl;
    drop(loss_.stalled);
}

CommSendLoss SendQueue::takeLoss() {
    return std::exchange(loss_, CommSendLoss());
}

} // namespace comm

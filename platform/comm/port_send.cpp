// The send queue of a port: bytes handed over without waiting, as many as it
// has room for, sent by the reading thread as the device takes them; lost
// (and counted) only when the device takes nothing for a whole time-out.
#include "platform/comm/port.h"

#include "platform/base/log.h"

#include <algorithm>
#include <cerrno>
#include <sys/epoll.h>
#include <unistd.h>

namespace comm {

using Clock = std::chrono::steady_clock;

CommErrorInfo Port::queueWrite(const void* buffer, DWORD count, DWORD& queued) {
    queued = 0;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return ownError(ERROR_INVALID_HANDLE);
        if (gone_) {
            // Nobody sends them any more: taken, and lost with the device.
            sendLoss_.gone += count;
            queued = count;
            return CommErrorInfo();
        }
        // Nothing goes after bytes the device did not take before the caller
        // has heard of them: a send would follow the gap unnoticed.
        if (sendLoss_.stalled) return CommErrorInfo();
        queued = std::min(count, CommSendQueueLimit - sendQueued_);
        if (queued == 0) return CommErrorInfo();
        // A piece that finds the queue empty is at its head from now on.
        if (sendQueue_.empty()) sendSince_ = Clock::now();
        sendQueue_.push_back({QByteArray(static_cast<const char*>(buffer), qsizetype(queued))});
        sendQueued_ += queued;
    }
    wakeIo();
    return CommErrorInfo();
}

CommSendLoss Port::takeSendLoss() {
    std::lock_guard lock(mutex_);
    return std::exchange(sendLoss_, CommSendLoss());
}

DWORD Port::stallMs() const {
    // What the write time-outs give one byte, as WriteFile gives it.
    return timeouts_.WriteTotalTimeoutMultiplier + timeouts_.WriteTotalTimeoutConstant;
}

int Port::sendWaitMs() {
    if (sendQueue_.empty() || stallMs() == 0) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        sendSince_ + std::chrono::milliseconds(stallMs()) - Clock::now());
    return int(std::clamp<int64_t>(left.count(), 0, 1 << 30));
}

void Port::dropSend(DWORD& lost) {
    lost += sendQueued_;
    sendQueue_.clear();
    sendQueued_ = 0;
}

void Port::pumpOutput() {
    std::lock_guard lock(mutex_);
    if (gone_ || stopping_ || closed_) return;
    bool wrote = false;
    while (!sendQueue_.empty()) {
        Pending& head = sendQueue_.front();
        // Never blocks: the descriptor is non-blocking, and what the device
        // does not take now waits for EPOLLOUT.
        const ssize_t r =
            ::write(fd_, head.bytes.constData() + head.sent, size_t(head.bytes.size() - head.sent));
        if (r > 0) {
            wrote = true;
            head.sent += r;
            sendQueued_ -= DWORD(r);
            if (head.sent == head.bytes.size()) sendQueue_.pop_front();
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno == EAGAIN) break;
        const CommErrorInfo error = errnoError(r < 0 ? errno : EIO, "write");
        qCDebug(lcSerial).noquote()
            << QStringLiteral("Serial port '%1': sending: %2").arg(path_, error.describe());
        dropSend(sendLoss_.gone);
    }
    const Clock::time_point now = Clock::now();
    if (wrote) {
        sendSince_ = now; // every byte the device takes starts the time-out again
    } else if (!sendQueue_.empty() && stallMs() != 0 &&
               now >= sendSince_ + std::chrono::milliseconds(stallMs())) {
        qCDebug(lcSerial).noquote() << QStringLiteral("Serial port '%1': the device took nothing "
                                                      "for %2 ms, %3 bytes dropped")
                                           .arg(path_)
                                           .arg(stallMs())
                                           .arg(sendQueued_);
        sendLoss_.stallMs = stallMs();
        sendLoss_.flowControl = outputFlow_;
        dropSend(sendLoss_.stalled);
    }
    watchOutput(!sendQueue_.empty());
    if (wrote) afterWrite();
}

void Port::watchOutput(bool blocked) {
    if (blocked == outputWatched_ || gone_) return;
    epoll_event device{};
    device.events = EPOLLIN | EPOLLET | (blocked ? uint32_t(EPOLLOUT) : 0u);
    device.data.fd = fd_;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, fd_, &device);
    outputWatched_ = blocked;
}

void Port::afterWrite() {
    if (gone_ || closed_) return;
    if (!sendQueue_.empty()) return; // more to come: empty only once it has all gone
    if (outputQueued(fd_) == 0) {
        raise(EV_TXEMPTY);
    } else if (!outputPending_) {
        outputPending_ = true;
        drainPollMs_ = 1;
    }
}

} // namespace comm

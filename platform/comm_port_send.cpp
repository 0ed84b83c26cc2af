// The send queue of a port: bytes handed over without waiting, sent by the
// reading thread as the device takes them, dropped (and counted) when flow
// control holds them past their deadline.
#include "platform/comm_port.h"

#include "platform/log.h"

#include <algorithm>
#include <cerrno>
#include <sys/epoll.h>
#include <unistd.h>

namespace comm {

using Clock = std::chrono::steady_clock;

CommErrorInfo Port::queueWrite(const void* buffer, DWORD count) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return ownError(ERROR_INVALID_HANDLE);
        if (count == 0) return CommErrorInfo();
        // The write time-outs give each piece its deadline, as for WriteFile.
        const uint64_t limitMs = uint64_t(timeouts_.WriteTotalTimeoutMultiplier) * count +
                                 timeouts_.WriteTotalTimeoutConstant;
        Pending piece;
        piece.bytes = QByteArray(static_cast<const char*>(buffer), qsizetype(count));
        piece.deadline = limitMs == 0 ? Clock::time_point::max()
                                      : Clock::now() + std::chrono::milliseconds(limitMs);
        sendQueue_.push_back(std::move(piece));
    }
    wakeIo();
    return CommErrorInfo();
}

DWORD Port::takeDropped() {
    std::lock_guard lock(mutex_);
    return std::exchange(dropped_, 0);
}

int Port::sendWaitMs() {
    if (sendQueue_.empty() || sendQueue_.front().deadline == Clock::time_point::max()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(sendQueue_.front().deadline -
                                                                   Clock::now());
    return int(std::clamp<int64_t>(left.count(), 0, 1 << 30));
}

void Port::pumpOutput() {
    std::lock_guard lock(mutex_);
    if (gone_ || stopping_ || closed_) return;
    bool wrote = false;
    const Clock::time_point now = Clock::now();
    while (!sendQueue_.empty()) {
        Pending& head = sendQueue_.front();
        if (now >= head.deadline) {
            dropped_ += DWORD(head.bytes.size() - head.sent);
            sendQueue_.pop_front();
            continue;
        }
        // Never blocks: the descriptor is non-blocking, and what the device
        // does not take now waits for EPOLLOUT.
        const ssize_t r =
            ::write(fd_, head.bytes.constData() + head.sent, size_t(head.bytes.size() - head.sent));
        if (r > 0) {
            wrote = true;
            head.sent += r;
            if (head.sent == head.bytes.size()) sendQueue_.pop_front();
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno == EAGAIN) break;
        const CommErrorInfo error = errnoError(r < 0 ? errno : EIO, "write");
        qCDebug(lcSerial).noquote()
            << QStringLiteral("Serial port '%1': sending: %2").arg(path_, error.describe());
        for (const Pending& piece : sendQueue_)
            dropped_ += DWORD(piece.bytes.size() - piece.sent);
        sendQueue_.clear();
    }
    watchOutput(!sendQueue_.empty());
    if (wrote) afterWrite();
}

void Port::watchOutput(bool blocked) {
    if (blocked == outputWatched_ || gone_) return;
    epoll_event device{};
    device.events = EPOLLIN | EPOLLET | (blocked ? EPOLLOUT : 0);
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

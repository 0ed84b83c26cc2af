// The part of every port that does not depend on its device: the calls on
// its queues and events, and the turn of its thread.
#include "platform/comm/port_object.h"

#include "platform/base/log.h"
#include "platform/comm/event.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace comm {
namespace {

// How long the thread sleeps with nothing to do.
constexpr int kIdleMs = 100;
// The most read from the device at once.
constexpr size_t kReadMost = 16384;

} // namespace

PortObject::PortObject(QString logName, QString peer)
    : KernelObject(kKind), logName_(std::move(logName)), peer_(std::move(peer)) {}

CommErrorInfo PortObject::startIo(int fd, uint32_t events) {
    return io_.start(fd, events, [this] { ioLoop(); });
}

void PortObject::stopIo() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    io_.stop();
}

void PortObject::setupQueue(DWORD inQueue) {
    std::lock_guard lock(mutex_);
    input_.grow(inQueue);
}

void PortObject::setTimeouts(const COMMTIMEOUTS& timeouts) {
    std::lock_guard lock(mutex_);
    timeouts_ = timeouts;
}

void PortObject::purge(DWORD flags) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        if (flags & PURGE_RXCLEAR) wake = input_.clear();
        if (flags & PURGE_TXCLEAR) sendQueue_.clear(); // discarded as asked: no loss to report
        wake = purgeDevice(flags) || wake;
    }
    if (wake) wakeIo();
}

void PortObject::clearError(DWORD* errors, COMSTAT* stat) {
    std::lock_guard lock(mutex_);
    const DWORD flags = std::exchange(errors_, 0);
    const DWORD line = lineErrors();
    // The bytes a read can take now: the queue, not the few the device
    // holds until the thread fetches them.
    COMSTAT s{};
    s.cbInQue = DWORD(input_.waiting());
    s.cbOutQue = gone_ ? 0 : sendQueue_.queued() + dataInFlight() + outputHeld();
    if (errors) *errors = flags | line;
    if (stat) *stat = s;
}

void PortObject::setMask(DWORD mask) {
    std::lock_guard lock(mutex_);
    events_.setMask(mask);
}

DWORD PortObject::waitEvent(DWORD* mask, OVERLAPPED* overlapped,
                            const std::shared_ptr<Event>& event) {
    std::lock_guard lock(mutex_);
    if (closed_) return ERROR_INVALID_HANDLE;
    return events_.wait(mask, overlapped, event, weak_from_this());
}

void PortObject::cancelWait(const Event* event) {
    std::lock_guard lock(mutex_);
    events_.cancel(event);
}

bool PortObject::waitOutstanding() {
    std::lock_guard lock(mutex_);
    return events_.outstanding();
}

bool PortObject::gone() {
    std::lock_guard lock(mutex_);
    return gone_;
}

CommErrorInfo PortObject::read(void* buffer, DWORD count, DWORD& done) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return ownError(ERROR_INVALID_HANDLE);
        done = DWORD(input_.take(buffer, count, wake));
    }
    if (wake) wakeIo();
    return CommErrorInfo();
}

CommErrorInfo PortObject::queueWrite(const void* buffer, DWORD count, DWORD& queued) {
    queued = 0;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return ownError(ERROR_INVALID_HANDLE);
        if (gone_) {
            // Nobody sends them any more: taken, and lost with the device.
            sendQueue_.loseGone(count);
            queued = count;
            return CommErrorInfo();
        }
        if (sendQueue_.refusing()) return CommErrorInfo();
        queued = sendQueue_.offer(buffer, count);
        if (queued == 0) return CommErrorInfo();
    }
    wakeIo();
    return CommErrorInfo();
}

CommSendLoss PortObject::takeSendLoss() {
    std::lock_guard lock(mutex_);
    return sendQueue_.takeLoss();
}

bool PortObject::beginClose() {
    if (closed_) return false;
    closed_ = true;
    events_.abort();
    changed();
    return true;
}

bool PortObject::markGone() {
    if (gone_) return false;
    // Reported once; the device is no longer watched, so one that stays
    // hung up wakes nobody.
    gone_ = true;
    errors_ |= CE_IOE;
    outputPending_ = false;
    sendQueue_.dropGone();
    io_.forget();
    changed();
    return true;
}

void PortObject::deliver(const char* bytes, size_t count) {
    const size_t taken = input_.put(bytes, count);
    if (taken < count) errors_ |= CE_RXOVER;
    if (taken > 0) raise(EV_RXCHAR);
}

void PortObject::takeIn(const char* bytes, size_t count, bool purged) {
    if (!purged) deliver(bytes, count);
}

DWORD PortObject::stallMs() const {
    return timeouts_.WriteTotalTimeoutMultiplier + timeouts_.WriteTotalTimeoutConstant;
}

void PortObject::ioLoop() {
    for (;;) {
        int timeout;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            timeout = outputPending_ ? drainPollMs_ : kIdleMs;
            // What waits on a device that takes nothing is dropped on time.
            if (const int sendMs = sendQueue_.waitMs(stallMs()); sendMs >= 0)
                timeout = std::min(timeout, sendMs + 1);
        }
        bool hungUp = false;
        const int n = io_.wait(timeout, hungUp);
        pumpInput(hungUp);
        {
            std::lock_guard lock(mutex_);
            if (!gone_ && !stopping_ && !closed_) pumpOutput();
        }
        checkOutputDrained();
        turnDone(n == 0);
    }
}

void PortObject::pumpInput(bool hungUp) {
    char chunk[kReadMost];
    for (;;) {
        size_t room;
        uint64_t purges;
        {
            std::lock_guard lock(mutex_);
            if (gone_ || stopping_) return;
            // Full at its limit: the rest stays in the device, whose flow
            // control then holds the sender back; a read that frees half
            // the queue wakes us.
            room = input_.room(heldAside());
            if (room == 0) return;
            purges = input_.purges();
        }
        const ssize_t r = readDevice(chunk, std::min(room, sizeof chunk));
        const int error = errno;
        if (r > 0) {
            std::lock_guard lock(mutex_);
            takeIn(chunk, size_t(r), purges != input_.purges());
            continue;
        }
        if (r < 0 && error == EINTR) continue;
        if (r < 0 && (error == EAGAIN || error == EWOULDBLOCK) && !hungUp) return;
        // A read of 0 bytes, or an error: the device went away.
        readFailed(r, error);
        return;
    }
}

void PortObject::afterPump(bool wrote, bool blocked) {
    const SendQueue::Clock::time_point now = SendQueue::Clock::now();
    if (wrote) {
        sendQueue_.tookAt(now); // every byte the device takes starts the time-out again
        changed();
    } else if (sendQueue_.stalled(now, stallMs())) {
        qCDebug(lcSerial).noquote()
            << QStringLiteral("%1: the %2 took nothing for %3 ms, %4 bytes dropped")
                   .arg(logName_, peer_)
                   .arg(stallMs())
                   .arg(sendQueue_.queued());
        sendQueue_.dropStalled(stallMs(), outputHeldBack());
        changed();
    }
    if (!gone_) io_.watchOutput(blocked);
    if (wrote) afterWrite();
}

void PortObject::afterWrite() {
    // More to come: empty only once it has all gone.
    if (gone_ || closed_ || !sendQueue_.empty() || pieceInFlight()) return;
    if (outputHeld() == 0) {
        raise(EV_TXEMPTY);
    } else if (!outputPending_) {
        outputPending_ = true;
        drainPollMs_ = 1;
    }
}

void PortObject::checkOutputDrained() {
    {
        std::lock_guard lock(mutex_);
        if (!outputPending_ || gone_) return;
    }
    const DWORD held = outputHeld();
    std::lock_guard lock(mutex_);
    if (!outputPending_) return;
    if (held == 0) {
        outputPending_ = false;
        raise(EV_TXEMPTY);
    } else {
        // Nothing tells when the device has sent its last byte: look again,
        // less often the longer it takes (flow control may hold it).
        drainPollMs_ = std::min(drainPollMs_ * 2, kIdleMs);
    }
}

} // namespace comm

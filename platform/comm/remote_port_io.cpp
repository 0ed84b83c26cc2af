// The thread of a remote serial port: the connection read into the input
// queue, the send queue and the commands written as the connection takes
// them, and the comm events.
#include "platform/comm/remote_port.h"

#include "platform/base/log.h"
#include "platform/comm/event.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <linux/sockios.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace comm {
namespace {

using Clock = std::chrono::steady_clock;

// How long the thread sleeps with nothing to do.
constexpr int IdleMs = 100;
// The most data coded for the socket at once: commands never wait behind
// more than this.
constexpr qsizetype OutPiece = 16 * 1024;

void storeResult(OVERLAPPED* overlapped, uintptr_t status, uintptr_t count) {
    overlapped->InternalHigh = count;
    std::atomic_ref<uintptr_t>(overlapped->Internal).store(status, std::memory_order_release);
}

} // namespace

DWORD RemotePort::socketQueued(int fd) {
    int queued = 0;
    if (ioctl(fd, SIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return DWORD(queued);
}

CommErrorInfo RemotePort::startIo() {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) return errnoError(errno, "epoll_create1");
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) return errnoError(errno, "eventfd");
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.fd = wakeFd_;
    // Edge-triggered, as a tty's: one wake-up per arrival.
    epoll_event link{};
    link.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
    link.data.fd = fd_;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, wakeFd_, &wake) != 0 ||
        epoll_ctl(epoll_, EPOLL_CTL_ADD, fd_, &link) != 0)
        return errnoError(errno, "epoll_ctl");
    io_ = std::thread([this] { ioLoop(); });
    return CommErrorInfo();
}

void RemotePort::stopIo() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (io_.joinable()) {
        wakeIo();
        io_.join();
    }
    if (epoll_ >= 0) ::close(epoll_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    epoll_ = wakeFd_ = -1;
}

void RemotePort::wakeIo() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(wakeFd_, &one, sizeof one);
}

void RemotePort::ioLoop() {
    epoll_event events[4];
    for (;;) {
        int timeout;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            timeout = outputPending_ ? drainPollMs_ : IdleMs;
            if (const int sendMs = sendWaitMs(); sendMs >= 0)
                timeout = std::min(timeout, sendMs + 1);
        }
        const int n = epoll_wait(epoll_, events, 4, timeout);
        bool hungUp = false;
        for (int i = 0; i < n; ++i) {
            if (events[i].data.fd == wakeFd_) {
                uint64_t wakes;
                [[maybe_unused]] ssize_t r = ::read(wakeFd_, &wakes, sizeof wakes);
            } else if (events[i].events & (EPOLLHUP | EPOLLERR)) {
                hungUp = true;
            }
        }
        pumpInput(hungUp);
        {
            std::lock_guard lock(mutex_);
            pumpOutput();
        }
        checkOutputDrained();
    }
}

void RemotePort::pumpInput(bool hungUp) {
    char chunk[16384];
    for (;;) {
        size_t room;
        uint64_t purges;
        {
            std::lock_guard lock(mutex_);
            if (gone_ || stopping_) return;
            if (queue_.Room() == 0 && queue_.Capacity() < CommInQueueLimit)
                queue_.Grow(std::min<size_t>(queue_.Capacity() * 2, CommInQueueLimit));
            room = queue_.Room();
            // While deciding, what came waits beside the queue, which takes
            // it once the link is known: it counts against the room.
            if (link_ == Link::Deciding) room -= std::min(room, size_t(raw_.size()));
            // Full: the rest stays in the connection, whose flow control
            // then holds the server back; a read that frees half wakes us.
            paused_ = room == 0;
            if (paused_) return;
            purges = purges_;
        }
        const ssize_t r = ::recv(fd_, chunk, std::min(room, sizeof chunk), MSG_DONTWAIT);
        if (r > 0) {
            std::lock_guard lock(mutex_);
            takeIn(chunk, size_t(r), purges != purges_);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !hungUp) return;
        hangUp(r == 0 ? QStringLiteral("the server closed the connection")
                      : errnoError(r < 0 ? errno : EIO, "recv").describe());
        return;
    }
}

void RemotePort::takeIn(const char* bytes, size_t count, bool purged) {
    QByteArray data;
    switch (link_) {
    case Link::Deciding:
        raw_.append(bytes, qsizetype(count));
        client_.receive(bytes, count, decoded_);
        changed_.notify_all();
        return;
    case Link::Telnet:
        client_.receive(bytes, count, data);
        break;
    case Link::Plain:
        data = QByteArray::fromRawData(bytes, qsizetype(count));
        break;
    }
    const uint8_t line = client_.takeLineErrors();
    if (line & rfc2217::LineBreak) errors_ |= CE_BREAK;
    if (line & rfc2217::LineFraming) errors_ |= CE_FRAME;
    if ((line & rfc2217::LineParity) && countParity_) errors_ |= CE_RXPARITY;
    if (line & rfc2217::LineOverrun) errors_ |= CE_OVERRUN;
    changed_.notify_all(); // answers may have come
    // A purge made while these bytes were read drops them; the Telnet in
    // them has counted all the same.
    if (purged || data.isEmpty()) return;
    const size_t taken = queue_.Write(data.constData(), size_t(data.size()));
    if (taken < size_t(data.size())) errors_ |= CE_RXOVER;
    if (taken > 0) raise(EV_RXCHAR);
}

void RemotePort::hangUp(const QString& cause) {
    std::lock_guard lock(mutex_);
    goneNow(cause);
}

void RemotePort::goneNow(const QString& cause) {
    if (gone_) return;
    // Reported once; the connection is no longer watched.
    gone_ = true;
    goneCause_ = cause;
    errors_ |= CE_IOE;
    outputPending_ = false;
    dropSend(sendLoss_.gone);
    epoll_ctl(epoll_, EPOLL_CTL_DEL, fd_, nullptr);
    changed_.notify_all();
    if (link_ != Link::Deciding) markLost(address_); // tried again in the background
    qCDebug(lcSerial).noquote()
        << QStringLiteral("Remote serial port %1 went away: %2").arg(where_, cause);
}

bool RemotePort::nextOutput() {
    out_.clear();
    outSent_ = 0;
    outData_ = 0;
    // Commands first, data after; neither while the server has suspended us.
    if (link_ == Link::Plain) control_.clear();
    if (link_ != Link::Plain && !client_.suspended()) {
        control_ += client_.takeOutput();
        if (!control_.isEmpty()) {
            out_ = std::exchange(control_, QByteArray());
            return true;
        }
    }
    if (link_ == Link::Deciding || sendQueue_.empty() || client_.suspended()) return false;
    Pending& head = sendQueue_.front();
    const qsizetype n = std::min(head.bytes.size() - head.sent, OutPiece);
    if (link_ == Link::Telnet)
        client_.encode(head.bytes.constData() + head.sent, size_t(n), out_);
    else
        out_.append(head.bytes.constData() + head.sent, n);
    head.sent += n;
    sendQueued_ -= DWORD(n);
    outData_ = DWORD(n);
    if (head.sent == head.bytes.size()) sendQueue_.pop_front();
    return true;
}

void RemotePort::pumpOutput() {
    if (gone_ || stopping_ || closed_) return;
    bool wrote = false;
    while (outSent_ < out_.size() || nextOutput()) {
        // Never blocks: what the connection does not take now waits for
        // EPOLLOUT. A piece is always finished before the next begins, so
        // a command never lands inside a coded pair.
        const ssize_t r = ::send(fd_, out_.constData() + outSent_, size_t(out_.size() - outSent_),
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (r > 0) {
            outSent_ += r;
            wrote = wrote || outData_ > 0;
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        goneNow(errnoError(r < 0 ? errno : EIO, "send").describe());
        return;
    }
    const Clock::time_point now = Clock::now();
    if (wrote) {
        sendSince_ = now;
        changed_.notify_all();
    } else if (!sendQueue_.empty() && stallMs() != 0 &&
               now >= sendSince_ + std::chrono::milliseconds(stallMs())) {
        qCDebug(lcSerial).noquote() << QStringLiteral("Remote serial port %1: the server took "
                                                      "nothing for %2 ms, %3 bytes dropped")
                                           .arg(where_)
                                           .arg(stallMs())
                                           .arg(sendQueued_);
        sendLoss_.stallMs = stallMs();
        sendLoss_.flowControl = outputFlow_ || client_.suspended();
        dropSend(sendLoss_.stalled);
        changed_.notify_all();
    }
    watchOutput(outSent_ < out_.size());
    if (wrote) afterWrite();
}

void RemotePort::watchOutput(bool blocked) {
    if (blocked == outputWatched_ || gone_) return;
    epoll_event link{};
    link.events = EPOLLIN | EPOLLRDHUP | EPOLLET | (blocked ? uint32_t(EPOLLOUT) : 0u);
    link.data.fd = fd_;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, fd_, &link);
    outputWatched_ = blocked;
}

void RemotePort::afterWrite() {
    if (gone_ || closed_ || !sendQueue_.empty() || outSent_ < out_.size()) return;
    if (socketQueued(fd_) == 0) {
        raise(EV_TXEMPTY);
    } else if (!outputPending_) {
        outputPending_ = true;
        drainPollMs_ = 1;
    }
}

void RemotePort::checkOutputDrained() {
    std::lock_guard lock(mutex_);
    if (!outputPending_ || gone_) return;
    if (socketQueued(fd_) == 0) {
        outputPending_ = false;
        raise(EV_TXEMPTY);
    } else {
        // The server takes its bytes in its own time: look again, less often
        // the longer it takes.
        drainPollMs_ = std::min(drainPollMs_ * 2, IdleMs);
    }
}

DWORD RemotePort::stallMs() const {
    return timeouts_.WriteTotalTimeoutMultiplier + timeouts_.WriteTotalTimeoutConstant;
}

int RemotePort::sendWaitMs() {
    if (sendQueue_.empty() || stallMs() == 0) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        sendSince_ + std::chrono::milliseconds(stallMs()) - Clock::now());
    return int(std::clamp<int64_t>(left.count(), 0, 1 << 30));
}

void RemotePort::dropSend(DWORD& lost) {
    lost += sendQueued_;
    sendQueue_.clear();
    sendQueued_ = 0;
}

void RemotePort::raise(DWORD events) {
    events &= mask_;
    if (!events) return;
    if (wait_.overlapped)
        endWait(events, ERROR_SUCCESS);
    else
        pendingEvents_ |= events;
}

void RemotePort::endWait(DWORD events, DWORD status) {
    if (status == ERROR_SUCCESS) *wait_.mask = events;
    storeResult(wait_.overlapped, status, 0);
    const std::shared_ptr<Event> event = std::move(wait_.event);
    wait_ = Wait();
    event->set();
}

DWORD RemotePort::waitEvent(DWORD* mask, OVERLAPPED* overlapped,
                            const std::shared_ptr<Event>& event) {
    std::lock_guard lock(mutex_);
    if (closed_) return ERROR_INVALID_HANDLE;
    if (wait_.overlapped) return ERROR_INVALID_PARAMETER; // one wait at a time
    event->reset();
    if (pendingEvents_) {
        *mask = std::exchange(pendingEvents_, 0);
        storeResult(overlapped, ERROR_SUCCESS, 0);
        event->set();
        return ERROR_SUCCESS;
    }
    storeResult(overlapped, kPending, 0);
    wait_ = Wait{mask, overlapped, event};
    event->watchedBy(weak_from_this());
    return ERROR_IO_PENDING;
}

void RemotePort::cancelWait(const Event* event) {
    std::lock_guard lock(mutex_);
    if (wait_.event.get() == event) wait_ = Wait();
}

bool RemotePort::waitOutstanding() {
    std::lock_guard lock(mutex_);
    return wait_.overlapped != nullptr;
}

void RemotePort::setMask(DWORD mask) {
    std::lock_guard lock(mutex_);
    mask_ = mask;
    pendingEvents_ = 0;
    if (wait_.overlapped) endWait(0, ERROR_SUCCESS);
}

} // namespace comm

// The reading thread of a port and its comm events.
#include "platform/base/log.h"
#include "platform/comm/device.h"
#include "platform/comm/event.h"
#include "platform/comm/port.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace comm {
namespace {

// How long the reading thread sleeps with nothing to do.
constexpr int kIdleMs = 100;
// How often it looks whether the device's name is still there, busy or not.
constexpr auto kPathCheck = std::chrono::milliseconds(250);

void storeResult(OVERLAPPED* overlapped, uintptr_t status, uintptr_t count) {
    overlapped->InternalHigh = count;
    std::atomic_ref<uintptr_t>(overlapped->Internal).store(status, std::memory_order_release);
}

} // namespace

CommErrorInfo Port::startIo() {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) return errnoError(errno, "epoll_create1");
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    abortFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0 || abortFd_ < 0) return errnoError(errno, "eventfd");
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.fd = wakeFd_;
    // Edge-triggered: one wake-up per arrival. Level-triggered, bytes that
    // stay unread would wake the thread again and again.
    epoll_event device{};
    device.events = EPOLLIN | EPOLLET;
    device.data.fd = fd_;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, wakeFd_, &wake) != 0 ||
        epoll_ctl(epoll_, EPOLL_CTL_ADD, fd_, &device) != 0)
        return errnoError(errno, "epoll_ctl");
    io_ = std::thread([this] { ioLoop(); });
    return CommErrorInfo();
}

void Port::stopIo() {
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

void Port::wakeIo() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(wakeFd_, &one, sizeof one);
}

void Port::ioLoop() {
    epoll_event events[4];
    auto pathChecked = std::chrono::steady_clock::now();
    for (;;) {
        int timeout;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            timeout = outputPending_ ? drainPollMs_ : kIdleMs;
            // What waits on a device that takes nothing is dropped on time.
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
        pumpOutput();
        checkOutputDrained();
        // Also while a flood keeps the thread awake: a name removed then
        // (udev, a by-id link moved) is noticed in time all the same.
        const auto now = std::chrono::steady_clock::now();
        if (n == 0 || now - pathChecked >= kPathCheck) {
            pathChecked = now;
            checkPath();
        }
    }
}

void Port::pumpInput(bool hungUp) {
    uint8_t chunk[4096];
    for (;;) {
        size_t room;
        uint64_t purges;
        {
            std::lock_guard lock(mutex_);
            if (gone_ || stopping_) return;
            if (queue_.Room() == 0 && queue_.Capacity() < kQueueLimit)
                queue_.Grow(std::min(queue_.Capacity() * 2, kQueueLimit));
            room = queue_.Room();
            // Full at its limit: leave the rest in the device, whose flow
            // control then holds the sender back; a read that frees half the
            // queue wakes us.
            paused_ = room == 0;
            if (paused_) return;
            purges = purges_;
        }
        const ssize_t r = ::read(fd_, chunk, std::min(room, sizeof chunk));
        if (r > 0) {
            std::lock_guard lock(mutex_);
            if (purges != purges_) continue;
            const size_t taken = queue_.Write(chunk, size_t(r));
            if (taken < size_t(r)) errors_ |= CE_RXOVER;
            if (taken > 0) raise(EV_RXCHAR);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno == EAGAIN && !hungUp) return;
        // A read of 0 bytes, or an error: the device went away.
        hangUp(r < 0 && errno != EAGAIN ? errnoError(errno, "read")
                                        : ownError(ERROR_FILE_NOT_FOUND, "the device hung up"));
        return;
    }
}

void Port::hangUp(const CommErrorInfo& cause) {
    {
        std::lock_guard lock(mutex_);
        if (gone_) return;
        // Reported once; the descriptor is no longer watched, so a device that
        // stays hung up wakes nobody.
        gone_ = true;
        errors_ |= CE_IOE;
        outputPending_ = false;
        dropSend(sendLoss_.gone);
        epoll_ctl(epoll_, EPOLL_CTL_DEL, fd_, nullptr);
    }
    qCDebug(lcSerial).noquote() << QStringLiteral("Serial port '%1': the device went away: %2")
                                       .arg(path_, cause.describe());
}

void Port::checkPath() {
    struct stat st {};
    if (::stat(devicePath_.constData(), &st) == 0 || errno != ENOENT) return;
    hangUp(errnoError(errno, "stat"));
}

bool Port::gone() {
    std::lock_guard lock(mutex_);
    return gone_;
}

void Port::checkOutputDrained() {
    {
        std::lock_guard lock(mutex_);
        if (!outputPending_ || gone_) return;
    }
    const DWORD queued = outputQueued(fd_);
    std::lock_guard lock(mutex_);
    if (!outputPending_) return;
    if (queued == 0) {
        outputPending_ = false;
        raise(EV_TXEMPTY);
    } else {
        // The kernel does not tell when the device has sent its last byte:
        // look again, less often the longer it takes (flow control may hold it).
        drainPollMs_ = std::min(drainPollMs_ * 2, kIdleMs);
    }
}

void Port::raise(DWORD events) {
    events &= mask_;
    if (!events) return;
    if (wait_.overlapped)
        endWait(events, ERROR_SUCCESS);
    else
        pendingEvents_ |= events;
}

void Port::endWait(DWORD events, DWORD status) {
    if (status == ERROR_SUCCESS) *wait_.mask = events;
    storeResult(wait_.overlapped, status, 0);
    const std::shared_ptr<Event> event = std::move(wait_.event);
    wait_ = Wait();
    event->set();
}

DWORD Port::waitEvent(DWORD* mask, OVERLAPPED* overlapped, const std::shared_ptr<Event>& event) {
    std::lock_guard lock(mutex_);
    if (closed_) return ERROR_INVALID_HANDLE;
    if (wait_.overlapped) return ERROR_INVALID_PARAMETER; // one wait at a time
    event->reset();
    if (pendingEvents_) {
        *mask = pendingEvents_;
        pendingEvents_ = 0;
        storeResult(overlapped, ERROR_SUCCESS, 0);
        event->set();
        return ERROR_SUCCESS;
    }
    storeResult(overlapped, kPending, 0);
    wait_ = Wait{mask, overlapped, event};
    event->watchedBy(weak_from_this());
    return ERROR_IO_PENDING;
}

void Port::cancelWait(const Event* event) {
    std::lock_guard lock(mutex_);
    if (wait_.event.get() == event) wait_ = Wait();
}

bool Port::waitOutstanding() {
    std::lock_guard lock(mutex_);
    return wait_.overlapped != nullptr;
}

void Port::setMask(DWORD mask) {
    std::lock_guard lock(mutex_);
    mask_ = mask;
    pendingEvents_ = 0;
    if (wait_.overlapped) endWait(0, ERROR_SUCCESS);
}

} // namespace comm

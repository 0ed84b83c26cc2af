/*
 * Sleeps in epoll on one device and one eventfd on behalf of a thread that it starts and joins.
 * start registers both descriptors before the thread exists; the thread then sleeps in wait, and
 * others reach it through wake, whose count stays in the eventfd until it is read. stop wakes,
 * joins and closes, in that order.
 */
#include "platform/comm/io_thread.h"

#include <cerrno>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace comm {

CommErrorInfo IoThread::start(int fd, uint32_t events, std::function<void()> run) {
    fd_ = fd;
    events_ = events;
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) return errnoError(errno, "epoll_create1");
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) return errnoError(errno, "eventfd");
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.fd = wakeFd_;
    epoll_event device{};
    device.events = events_;
    device.data.fd = fd_;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, wakeFd_, &wake) != 0 ||
        epoll_ctl(epoll_, EPOLL_CTL_ADD, fd_, &device) != 0)
        return errnoError(errno, "epoll_ctl");
    // Started last, so the thread finds both descriptors set; after an earlier failure there is no
    // thread to join and stop just closes what was opened.
    thread_ = std::thread(std::move(run));
    return CommErrorInfo();
}

void IoThread::stop() {
    if (thread_.joinable()) {
        wake();
        thread_.join();
    }
    if (epoll_ >= 0) ::close(epoll_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    epoll_ = wakeFd_ = -1;
}

void IoThread::wake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(wakeFd_, &one, sizeof one);
}

int IoThread::wait(int timeoutMs, bool& hungUp) {
    epoll_event events[4];
    const int n = epoll_wait(epoll_, events, 4, timeoutMs);
    hungUp = false;
    for (int i = 0; i < n; ++i) {
        if (events[i].data.fd == wakeFd_) {
            uint64_t wakes;
            // Reading resets the count, so three wakes end one wait; left unread, the
            // level-triggered eventfd would end the next wait at once.
            [[maybe_unused]] ssize_t r = ::read(wakeFd_, &wakes, sizeof wakes);
        } else if (events[i].events & (EPOLLHUP | EPOLLERR)) {
            hungUp = true;
        }
    }
    return n;
}

void IoThread::watchOutput(bool blocked) {
    if (blocked == outputWatched_) return;
    epoll_event device{};
    device.events = events_ | (blocked ? uint32_t(EPOLLOUT) : 0u);
    device.data.fd = fd_;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, fd_, &device);
    outputWatched_ = blocked;
}

void IoThread::forget() {
    epoll_ctl(epoll_, EPOLL_CTL_DEL, fd_, nullptr);
}

} // namespace comm

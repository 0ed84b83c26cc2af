#pragma once
// The thread of a port and what it waits on: the device's descriptor in an
// epoll set, edge-triggered (one wake-up per arrival: bytes that stay unread
// would wake it again and again otherwise), and an eventfd that wakes it
// when a caller hands it work.

#include "platform/comm/error.h"

#include <cstdint>
#include <functional>
#include <thread>

namespace comm {

class IoThread {
public:
    IoThread() = default;
    IoThread(const IoThread&) = delete;
    IoThread& operator=(const IoThread&) = delete;

    // Watches fd for events (EPOLLIN | EPOLLET and what else the device
    // needs) and runs run on a thread of its own: the failure, if any.
    CommErrorInfo start(int fd, uint32_t events, std::function<void()> run);
    // Wakes the thread, waits until run has returned, and closes what it
    // waited on. run must return once woken after its own stop flag is set.
    void stop();
    void wake();

    // The thread: waits up to timeoutMs (-1 for ever) for the device or a
    // wake; hungUp when the device hung up or failed. The count of events,
    // 0 when the time ran out.
    int wait(int timeoutMs, bool& hungUp);
    // The thread: also waits until the device takes bytes again, or no more.
    void watchOutput(bool blocked);
    // The device is no longer watched (it went away).
    void forget();

private:
    int fd_ = -1;
    uint32_t events_ = 0;
    int epoll_ = -1;
    int wakeFd_ = -1;
    bool outputWatched_ = false;
    std::thread thread_;
};

} // namespace comm

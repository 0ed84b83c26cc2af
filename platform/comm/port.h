#pragma once
// The object behind an open comm port handle. It plays the device driver: a
// thread of its own reads the device in bulk into the input queue and raises
// the comm events; the calls take bytes from the queue, write to the device
// and wait for events.

#include "platform/base/byte_ring.h"
#include "platform/comm/claim.h"
#include "platform/comm/comm.h"
#include "platform/comm/handles.h"
#include "platform/comm/line.h"
#include "platform/comm/port_object.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace comm {

class Port final : public PortObject {
public:
    // The input queue starts with enough for one 20 ms poll of a line far
    // faster than any this program offers, and grows while a flood outruns
    // the reader, up to what one receive tick takes at most.
    static constexpr size_t kQueueStart = 64 * 1024;
    static constexpr size_t kQueueLimit = CommInQueueLimit;

    // Opens the device at path: the port, or the failure.
    static CommErrorInfo open(const QByteArray& path, std::shared_ptr<Port>& port);
    ~Port() override;
    void close() override;

    void setupQueue(DWORD inQueue) override;
    // Applies the DCB and reads the line back; a setting the device did not
    // take fails with ERROR_INVALID_PARAMETER, naming what was asked and what
    // the device holds.
    CommErrorInfo setState(const DCB& dcb) override;
    void setTimeouts(const COMMTIMEOUTS& timeouts) override;
    CommErrorInfo escape(DWORD func) override;
    void purge(DWORD flags) override;
    void clearError(DWORD* errors, COMSTAT* stat) override;
    CommErrorInfo modemStatus(DWORD& status) override;
    void setMask(DWORD mask) override;
    // ERROR_SUCCESS (ended at once), ERROR_IO_PENDING or an error code.
    DWORD waitEvent(DWORD* mask, OVERLAPPED* overlapped,
                    const std::shared_ptr<Event>& event) override;
    // Ends the outstanding wait that signals this event, writing nothing.
    void cancelWait(const Event* event) override;
    bool waitOutstanding() override;
    bool gone() override;
    // Success or the failure; done is the count transferred.
    CommErrorInfo read(void* buffer, DWORD count, DWORD& done) override;
    CommErrorInfo write(const void* buffer, DWORD count, DWORD& done) override;
    // Hands up to count bytes to the send queue, as many as it has room for
    // (queued), which the reading thread drains as the device takes them;
    // ERROR_INVALID_HANDLE on a closed port.
    CommErrorInfo queueWrite(const void* buffer, DWORD count, DWORD& queued) override;
    // What the send queue lost since the last call.
    CommSendLoss takeSendLoss() override;

private:
    Port(int fd, const QByteArray& path, DeviceLock lock);
    Port(const Port&) = delete;

    // port_io.cpp: the reading thread and the events.
    CommErrorInfo startIo();
    void stopIo();
    void ioLoop();
    void pumpInput(bool hungUp);
    void hangUp(const CommErrorInfo& cause);
    // A device whose path went away without a hang-up is gone all the same.
    void checkPath();
    void checkOutputDrained();
    void pumpOutput();
    void afterWrite();              // holds mutex_: EV_TXEMPTY now or later
    void watchOutput(bool blocked); // holds mutex_
    int sendWaitMs();               // holds mutex_: until the head's time-out
    DWORD stallMs() const;          // holds mutex_: the time-out, 0 for none
    void dropSend(DWORD& lost);     // holds mutex_: what waits, counted in lost
    void wakeIo();
    void raise(DWORD events);                 // holds mutex_
    void endWait(DWORD events, DWORD status); // holds mutex_

    CommErrorInfo applyLine(const DCB& dcb, const LineSettings& asked); // holds mutex_

    const int fd_;
    const QString path_; // for the log
    const QByteArray devicePath_;
    DeviceLock lock_; // our lock file while open
    int epoll_ = -1;
    int wakeFd_ = -1;  // wakes the reading thread
    int abortFd_ = -1; // ends a write that waits for room
    std::thread io_;

    std::mutex mutex_; // everything below, unless said otherwise
    bool closed_ = false;
    bool stopping_ = false;
    bool gone_ = false; // the device hung up: no longer watched

    TByteRing queue_;     // the input queue; grows with SetupComm and when full
    bool paused_ = false; // queue full at its limit: reading stopped until it drains
    uint64_t purges_ = 0; // bytes read before a purge are dropped

    DWORD mask_ = 0;
    DWORD pendingEvents_ = 0; // came while no wait was outstanding
    struct Wait {
        DWORD* mask = nullptr;
        OVERLAPPED* overlapped = nullptr;
        std::shared_ptr<Event> event;
    } wait_;

    DWORD errors_ = 0;
    bool countParity_ = false;
    bool hasCounts_ = true;
    LineCounts counts_;

    COMMTIMEOUTS timeouts_{};
    bool writeWaiting_ = false;
    bool outputPending_ = false; // written bytes not yet sent by the device
    int drainPollMs_ = 1;
    bool rs485_ = false;

    // The send queue: what the reading thread still has to send, at most
    // CommSendQueueLimit bytes (sendQueued_), in pieces as they were handed
    // over. The head waits while the device keeps taking: sendSince_ is when
    // it last took a byte, or when the head arrived in an empty queue.
    struct Pending {
        QByteArray bytes;
        qsizetype sent = 0;
    };
    std::deque<Pending> sendQueue_;
    DWORD sendQueued_ = 0;
    std::chrono::steady_clock::time_point sendSince_;
    CommSendLoss sendLoss_;
    bool outputFlow_ = false;    // CTS or XOFF may hold our output back
    bool outputWatched_ = false; // EPOLLOUT wanted: the device took nothing

    std::mutex writeMutex_;     // one write at a time; close waits for it
    bool writeFailing_ = false; // under writeMutex_: logs a run of failures once
};

} // namespace comm

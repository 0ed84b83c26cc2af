#pragma once
// The send queue of a port: bytes handed over without waiting, at most
// CommSendQueueLimit, in pieces as they came, which the port's thread sends
// as the device takes them. The head waits as long as the device keeps
// taking: it must take a byte within the write time-out of one byte, counted
// from when the head came to an empty queue and started again by every byte
// it takes; what waits is lost (and counted) only when it takes nothing for a
// whole time-out, or when the device goes. Not locked: the port's mutex
// guards it.

#include "platform/comm/comm.h"

#include <QByteArray>
#include <QByteArrayView>
#include <chrono>
#include <deque>

namespace comm {

class SendQueue {
public:
    using Clock = std::chrono::steady_clock;

    // Takes as many of count bytes as there is room for: how many.
    DWORD offer(const void* bytes, DWORD count);
    bool empty() const { return pieces_.empty(); }
    DWORD queued() const { return queued_; }
    // What is still to send of the first piece, and that n of it went.
    QByteArrayView head() const;
    void advance(qsizetype n);

    // The device took bytes now: its time-out starts again.
    void tookAt(Clock::time_point now) { since_ = now; }
    // Milliseconds until the head's time-out of stallMs (0: none) runs out,
    // -1 for none; and whether it has at now.
    int waitMs(DWORD stallMs) const;
    bool stalled(Clock::time_point now, DWORD stallMs) const;

    // Drops what waits as the caller asked: no loss.
    void clear();
    // What waits is lost: the device went, or took nothing for stallMs
    // (with flow control that may hold it back or not).
    void dropGone();
    void dropStalled(DWORD stallMs, bool flowControl);
    // Bytes handed over after the device went: taken, and lost with it.
    void loseGone(DWORD count) { loss_.gone += count; }
    // Nothing goes after bytes the device did not take before the caller
    // has heard of them: a send would follow the gap unnoticed.
    bool refusing() const { return loss_.stalled != 0; }
    // What was lost since the last call.
    CommSendLoss takeLoss();

private:
    struct Piece {
        QByteArray bytes;
        qsizetype sent = 0;
    };
    void drop(DWORD& lost);

    std::deque<Piece> pieces_;
    DWORD queued_ = 0;
    Clock::time_point since_;
    CommSendLoss loss_;
};

} // namespace comm

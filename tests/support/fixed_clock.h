#pragma once
// Sets the clock to a given moment for as long as it lives; advance() and
// advanceMs() move it.

#include "platform/base/clock.h"

class FixedClock {
public:
    explicit FixedClock(QDateTime now) : now_(std::move(now)) {
        SetClockForTesting([this] { return now_; });
    }
    ~FixedClock() { SetClockForTesting({}); }
    void set(const QDateTime& now) { now_ = now; }
    void advance(int seconds) { now_ = now_.addSecs(seconds); }
    void advanceMs(int ms) { now_ = now_.addMSecs(ms); }

private:
    QDateTime now_;
};

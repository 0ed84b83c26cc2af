#include "terminal/core/receive_pacing.h"

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

TReceivePacing::TReceivePacing(std::function<qint64()> Now) : now_(std::move(Now)) {
    if (!now_) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        now_ = [clock] { return clock->nsecsElapsed() / 1000; };
    }
}

int TReceivePacing::Receiving() const {
    const qint64 now = now_();
    const auto receiving = std::count_if(windows_.begin(), windows_.end(), [&](const auto& w) {
        return now - w.second.renderedAt <= ReceivingSpanUs;
    });
    return std::max(1, int(receiving));
}

TTickPace TReceivePacing::TickStarts(const void* Window, int BudgetMs, bool Held) {
    Pace& pace = windows_[Window];
    pace.held = Held;
    const qint64 now = now_();
    const qint64 budget = qint64(std::max(0, BudgetMs)) * 1000;
    // A window's timer coming round starts a new period, and so does a tick
    // a little early for the next one.
    if (period_ == 0 || pace.period == period_ || now - periodStart_ >= PeriodUs - PeriodUs / 10) {
        ++period_;
        periodStart_ = now;
        periodBudget_ = budget;
        periodUsed_ = 0;
        framesInPeriod_ = 0;
    }
    pace.period = period_;
    pace.tickStart = now;
    const int receiving = Receiving();
    const qint64 part = std::min(budget / receiving, periodBudget_ - periodUsed_);
    return {QDeadlineTimer(std::chrono::microseconds(std::max<qint64>(0, part)), Qt::PreciseTimer),
            mayShow(Window, pace, receiving)};
}

bool TReceivePacing::mayShow(const void* Window, const Pace& pace, int receiving) const {
    if (receiving <= 2) return true;
    if (framesInPeriod_ > 0) return false;
    // The frame is the turn of the window that has waited longest with
    // something held back; others hold theirs. A window that holds nothing
    // back takes a frame only when it has something new.
    const auto waited = [](const void* key, const Pace& p) { return std::pair(p.shownAt, key); };
    const auto mine = waited(Window, pace);
    return std::none_of(windows_.begin(), windows_.end(), [&](const auto& w) {
        return w.first != Window && w.second.held && waited(w.first, w.second) < mine;
    });
}

void TReceivePacing::TickEnded(const void* Window, bool Rendered, bool Shown) {
    Pace& pace = windows_[Window];
    const qint64 now = now_();
    if (pace.period == period_) periodUsed_ += now - pace.tickStart;
    if (Rendered) pace.renderedAt = now;
    if (Shown) {
        pace.shownAt = now;
        ++framesInPeriod_;
    }
    pace.held = !Shown && (Rendered || pace.held);
}

void TReceivePacing::Forget(const void* Window) {
    windows_.erase(Window);
}

#include "terminal/core/receive_pacing.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int Budget = 15; // ms, as a window's tick has
constexpr qint64 Period = TReceivePacing::PeriodUs;

// The pacing on a clock the test moves, in microseconds.
class Pacing : public ::testing::Test {
protected:
    qint64 now = 1'000'000;
    TReceivePacing pacing{[this] { return now; }};
    // Windows are told apart by address only.
    std::vector<char> windows = std::vector<char>(8);

    const void* w(int i) const { return &windows[size_t(i)]; }
    // The part of the budget a tick of window i starts with, in ms, and
    // whether it may show; then it ends, rendering and showing as told.
    TTickPace tick(int i, bool rendered = true) {
        const TTickPace pace = pacing.TickStarts(w(i), Budget);
        pacing.TickEnded(w(i), rendered, pace.show && rendered);
        return pace;
    }
    static double ms(const TTickPace& pace) { return pace.deadline.remainingTimeNSecs() / 1e6; }
};

TEST_F(Pacing, OneWindowAloneHasTheWholeBudgetAndShowsEveryTick) {
    // Its timer comes round early or late: each tick has the whole budget.
    for (int t = 0; t < 10; ++t, now += t % 2 ? Period / 2 : Period * 3 / 2) {
        const TTickPace pace = tick(0);
        EXPECT_NEAR(ms(pace), Budget, 0.5);
        EXPECT_TRUE(pace.show);
    }
    EXPECT_EQ(pacing.Receiving(), 1);
}

TEST_F(Pacing, TheWindowsReceivingShareTheBudget) {
    // Rounds of ticks, each window's a millisecond after the last one's.
    for (int receiving : {1, 2, 4, 8}) {
        SCOPED_TRACE(receiving);
        for (int round = 0; round < 6; ++round) {
            const qint64 start = now;
            for (int i = 0; i < receiving; ++i, now += 1000) {
                const TTickPace pace = pacing.TickStarts(w(i), Budget);
                pacing.TickEnded(w(i), true, pace.show);
                if (round < 5) continue; // those that stopped are forgotten by now
                const double left = Budget - double(now - start) / 1000;
                EXPECT_NEAR(ms(pace), std::min(double(Budget) / receiving, left), 0.5) << i;
            }
            now = start + Period;
        }
    }
}

TEST_F(Pacing, TicksInOnePeriodEndWithTheFirstOnesBudget) {
    EXPECT_NEAR(ms(tick(0)), Budget, 0.5); // alone so far: the whole budget
    now += 10'000;
    EXPECT_NEAR(ms(tick(1)), Budget - 10, 0.5);
    now += 6'000;
    EXPECT_LE(ms(tick(2)), 0); // one slice and no more
    now += 4'000;              // the next period
    EXPECT_GT(ms(tick(0)), 0);
}

TEST_F(Pacing, ANoBudgetTickTakesOneSlice) {
    EXPECT_TRUE(pacing.TickStarts(w(0), 0).deadline.hasExpired());
}

TEST_F(Pacing, AWindowThatStopsReceivingNoLongerCounts) {
    for (int t = 0; t < 3; ++t, now += Period)
        for (int i = 0; i < 4; ++i)
            tick(i);
    EXPECT_EQ(pacing.Receiving(), 4);
    for (int t = 0; t < 6; ++t, now += Period)
        for (int i = 0; i < 4; ++i)
            tick(i, i == 0); // only the first still gets something
    EXPECT_EQ(pacing.Receiving(), 1);
    EXPECT_NEAR(ms(pacing.TickStarts(w(0), Budget)), Budget, 0.5);

    pacing.Forget(w(0));
    EXPECT_EQ(pacing.Receiving(), 1); // none: one, as for a first tick
}

TEST_F(Pacing, ManyWindowsShowOneFrameAPeriodInTurn) {
    struct Case {
        int receiving;
        int framesEach;   // in 48 periods
        int framesPeriod; // at most, in any one period
    };
    for (const Case c : {Case{1, 48, 1}, Case{2, 48, 2}, Case{3, 16, 1}, Case{8, 6, 1}}) {
        SCOPED_TRACE(c.receiving);
        TReceivePacing fresh([this] { return now; });
        std::vector<int> frames(size_t(c.receiving));
        for (int period = 0; period < 52; ++period, now += Period) {
            int inPeriod = 0;
            for (int i = 0; i < c.receiving; ++i) {
                const TTickPace pace = fresh.TickStarts(w(i), Budget);
                fresh.TickEnded(w(i), true, pace.show);
                if (period >= 4 && pace.show) { // once every window is counted
                    ++frames[size_t(i)];
                    ++inPeriod;
                }
            }
            EXPECT_LE(inPeriod, c.framesPeriod);
        }
        for (int i = 0; i < c.receiving; ++i)
            EXPECT_EQ(frames[size_t(i)], c.framesEach) << i;
    }
}

TEST_F(Pacing, AWindowWithNothingNewLeavesTheFrameToTheNext) {
    for (int t = 0; t < 6; ++t, now += Period)
        for (int i = 0; i < 8; ++i)
            tick(i);
    // The first window gets nothing more, but counts as receiving a while
    // yet. What it held it shows at its turn, and from then on has nothing.
    bool held = true;
    for (int period = 0; period < 16; ++period, now += Period) {
        SCOPED_TRACE(period);
        int frames = 0;
        for (int i = 0; i < 8; ++i) {
            const TTickPace pace = pacing.TickStarts(w(i), Budget);
            const bool shown = pace.show && (i > 0 || held);
            if (i == 0 && shown) held = false;
            pacing.TickEnded(w(i), i > 0, shown);
            frames += shown;
        }
        EXPECT_EQ(frames, 1);
    }
    EXPECT_FALSE(held);
}

} // namespace

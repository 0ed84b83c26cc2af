#include "terminal/core/receive_pacing.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int Budget = 15; // ms, as a window's tick has
constexpr qint64 Period = TReceivePacing::PeriodUs;

// The pacing on a clock the test moves, in microseconds, and windows whose
// views hold what they render while they may not show it.
class Pacing : public ::testing::Test {
protected:
    struct Tick {
        TTickPace pace;
        bool shown; // a frame
    };

    qint64 now = 1'000'000;
    TReceivePacing pacing{[this] { return now; }};
    std::vector<char> held = std::vector<char>(9); // a window's view holds something back

    // Windows are told apart by address only.
    const void* w(int i) const { return &held[size_t(i)]; }
    // A tick of window i, taking that long: it renders or not, and shows
    // what it has if it may.
    Tick tick(int i, bool rendered = true, qint64 takes = 0) {
        return tickOf(pacing, i, rendered, takes);
    }
    Tick tickOf(TReceivePacing& p, int i, bool rendered = true, qint64 takes = 0) {
        char& h = held[size_t(i)];
        const TTickPace pace = p.TickStarts(w(i), Budget, h);
        now += takes;
        const bool shown = pace.show && (rendered || h);
        h = !pace.show && (rendered || h);
        p.TickEnded(w(i), rendered, shown);
        return {pace, shown};
    }
    static double ms(const TTickPace& pace) { return pace.deadline.remainingTimeNSecs() / 1e6; }
};

TEST_F(Pacing, OneWindowAloneHasTheWholeBudgetAndShowsEveryTick) {
    // Its timer comes round early or late: each tick has the whole budget.
    for (int t = 0; t < 10; ++t, now += t % 2 ? Period / 2 : Period * 3 / 2) {
        const Tick t0 = tick(0);
        EXPECT_NEAR(ms(t0.pace), Budget, 0.5);
        EXPECT_TRUE(t0.shown);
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
                const Tick t = tick(i);
                if (round < 5) continue; // those that stopped are forgotten by now
                const double left = Budget - double(now - start) / 1000;
                EXPECT_NEAR(ms(t.pace), std::min(double(Budget) / receiving, left), 0.5) << i;
            }
            now = start + Period;
        }
    }
}

TEST_F(Pacing, TheTicksOfOnePeriodTakeOneBudgetTogether) {
    EXPECT_NEAR(ms(tick(0, true, 9'000).pace), Budget, 0.5); // alone so far: the whole budget
    now += 1'000;
    EXPECT_NEAR(ms(tick(1, true, 6'000).pace), Budget - 9, 0.5); // what the first left
    now += 1'000;
    EXPECT_LE(ms(tick(2).pace), 0); // none left: one slice and no more
    now += 3'000;                   // the first window's timer comes round
    EXPECT_GT(ms(tick(0).pace), 0);
}

TEST_F(Pacing, ATickLateInItsPeriodStillHasItsPart) {
    // Two windows whose timers fire 17 ms apart, each tick taking a little.
    for (int t = 0; t < 10; ++t) {
        const qint64 start = now;
        EXPECT_NEAR(ms(tick(0, true, 1'000).pace), t ? Budget / 2.0 : Budget, 0.5) << t;
        now = start + 17'000;
        EXPECT_NEAR(ms(tick(1, true, 1'000).pace), t ? Budget / 2.0 : Budget - 1.0, 0.5) << t;
        now = start + Period;
    }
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
        std::fill(held.begin(), held.end(), 0);
        std::vector<int> frames(size_t(c.receiving));
        for (int period = 0; period < 52; ++period, now += Period) {
            int inPeriod = 0;
            for (int i = 0; i < c.receiving; ++i) {
                const bool shown = tickOf(fresh, i).shown;
                if (period >= 4 && shown) { // once every window is counted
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
    for (int period = 0; period < 16; ++period, now += Period) {
        SCOPED_TRACE(period);
        int frames = 0;
        for (int i = 0; i < 8; ++i)
            frames += tick(i, i > 0).shown;
        EXPECT_EQ(frames, 1);
    }
    EXPECT_FALSE(held[0]);
}

TEST_F(Pacing, AQuietWindowAmongFloodedOnesShowsWhatItWroteInItsTurn) {
    // Eight windows flooded; a ninth, ticking last, receives nothing.
    for (int t = 0; t < 6; ++t, now += Period)
        for (int i = 0; i < 9; ++i)
            tick(i, i < 8);
    // Its own line (a send's echo) arrives while its view is held.
    held[8] = true;
    int periods = 0;
    while (held[8] && periods < 20) {
        for (int i = 0; i < 9; ++i)
            tick(i, i < 8);
        now += Period;
        ++periods;
    }
    EXPECT_FALSE(held[8]);
    EXPECT_LE(periods, 2); // it waited longest: the next period's frame is its
}

} // namespace

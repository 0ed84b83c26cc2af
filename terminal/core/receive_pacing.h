#pragma once
// How the program's main windows share the time that what arrives may take.
//
// One window's receive tick renders for at most its budget (15 ms of every
// 20 ms tick), so the window answers while a flood lasts. Several windows
// flooded at once would each take that much, one after the other, and the
// program would not answer for eight times as long; and each would repaint
// its view, scroll bars and status bar at every tick, so painting would eat
// the time rendering needs.
//
// So the windows share one budget a tick's period: each tick has its part
// (the budget split among the windows receiving), and the ticks of one
// period together take no more than one budget, however many there are
// (each takes one slice at least). A period ends when a window's timer
// comes round again. While more than two windows receive, one frame is
// shown a period, the windows in turn, the one that has waited longest with
// something held back first: a window's view holds what it renders, or what
// the window writes itself, until its turn. The program as a whole then
// renders and paints about as much as one flooded window does. With one or
// two windows nothing changes: a tick has the whole budget and shows what it
// rendered at once.
//
// Widget-free; windows are told apart by their address only.

#include <QDeadlineTimer>
#include <QtGlobal>
#include <functional>
#include <limits>
#include <map>

struct TTickPace {
    QDeadlineTimer deadline; // when the tick stops taking what waits
    bool show = true;        // false: the view holds what it renders for a later frame
};

class TReceivePacing {
public:
    // Now: a steady clock in microseconds (the tests give their own).
    explicit TReceivePacing(std::function<qint64()> Now = {});

    // A tick of Window starts, with a budget of BudgetMs. Held: its view
    // holds something not shown yet (what earlier ticks rendered, a line the
    // window wrote in between).
    TTickPace TickStarts(const void* Window, int BudgetMs, bool Held = false);
    // It ended. Rendered: it took something from its link; Shown: its view
    // showed something new (a frame).
    void TickEnded(const void* Window, bool Rendered, bool Shown);
    // Window has closed.
    void Forget(const void* Window);

    // The windows that rendered something lately, at least one.
    int Receiving() const;

    // A window renders lately when a tick of it did within this time.
    static constexpr qint64 ReceivingSpanUs = 100'000;
    // The tick's period: the frame time of one window alone.
    static constexpr qint64 PeriodUs = 20'000;

private:
    // Long ago, and far enough from the clock's limits to subtract from now.
    static constexpr qint64 Never = std::numeric_limits<qint64>::min() / 2;
    struct Pace {
        qint64 renderedAt = Never; // the last tick that rendered something
        qint64 shownAt = Never;    // the last frame it showed
        bool held = false;         // its view held something back at its last tick
        quint64 period = 0;        // the period of its last tick
        qint64 tickStart = 0;      // when its last tick started
    };
    bool mayShow(const void* Window, const Pace& pace, int receiving) const;

    std::function<qint64()> now_;
    std::map<const void*, Pace> windows_;
    qint64 periodStart_ = 0;  // when the first tick of this period started
    qint64 periodBudget_ = 0; // what its ticks may take together
    qint64 periodUsed_ = 0;   // what they took
    int framesInPeriod_ = 0;
    quint64 period_ = 0; // counts the periods; 0: none yet
};

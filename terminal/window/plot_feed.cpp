// TForm1: View > Plot. From the plot's first showing on, every tick hands it
// the received lines the view completed, as the view ended them; a point
// clicked in the plot brings its line into sight here.

#include "terminal/window/Unit1.h"

#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_view.h"

namespace {

// What the plot reads in one tick at most: a hundred times the thousand
// lines a second it is built for, a few milliseconds of the tick. A flood
// beyond it is passed over, so the plot never holds the terminal up.
constexpr qint64 PlotLinesPerTick = 2000;

} // namespace

void TForm1::Plot1Click() {
    // Lines from now on: those the view shows already came at unknown times.
    if (!PlotFeed.IsRunning()) PlotFeed.Start(*Memo1->Lines());
    if (Windows.ShowPlot) Windows.ShowPlot();
    UpdateStatus(); // the plot's caption
}

void TForm1::feedPlot() {
    if (!PlotFeed.IsRunning() || !Windows.PlotLines) return;
    std::vector<TReceivedLine> lines;
    const qint64 passedOver =
        PlotFeed.Take(*Memo1->Lines(), DisplayMode() == TDisplayMode::Hex, lines, PlotLinesPerTick);
    if (!lines.empty() || passedOver) Windows.PlotLines(lines, passedOver);
}

void TForm1::ShowReceivedLine(qint64 Number) {
    const qint64 index = PlotFeed.IndexOf(Number, *Memo1->Lines());
    if (index >= 0) Memo1->ShowLine(index);
}

// The plot at the scale it is built for: 8 series at 1,000 lines a second
// for an hour, 28.8 million values.
//
// 1. Taking: an hour of Arduino-style lines ("v1,v2,...,v8") goes through
//    the real window's TakeLines (parser and store) in 20 ms batches, as the
//    receive tick hands them over, on a clock that runs an hour behind. Prints
//    values taken per second, and memory per value (the store's count and
//    the process's resident growth).
// 2. Frames: the picture of everything, of the last minute and of the last
//    10 s, 1200 x 600 pixels, drawn by our canvas and by a Qt Charts
//    prototype fed the same decimated columns (and, for 10 s, every value).
// 3. Live: the window shows everything while 1,000 lines a second keep
//    coming for 10 s; a 10 ms timer pings its event loop. Prints the first
//    picture after the switch, then the longest frame and the longest ping
//    while it follows.
//
//   bench_plot [seconds of data, default 3600] [folder for the pictures]

#include "platform/base/clock.h"
#include "plot/plot_canvas.h"
#include "plot/plot_window.h"
#include "tests/support/process_memory.h"
#ifdef VARNOLT_BENCH_CHARTS
#include "bench/plot/charts_prototype.h"
#endif

#include <QApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <time.h>

namespace {

// A pool of lines cycled through: 8 waves of their own size and noise.
std::vector<QByteArray> linePool() {
    std::vector<QByteArray> pool;
    unsigned noise = 27;
    for (int i = 0; i < 9973; ++i) {
        QByteArray line;
        for (int s = 0; s < 8; ++s) {
            noise = noise * 1103515245u + 12345u;
            const double v =
                std::sin(i * 0.0063 * (s + 1)) * 100 * (s + 1) + (noise >> 16) % 100 / 10.0;
            if (s) line += ',';
            line += QByteArray::number(v, 'f', s % 3 + 1);
        }
        pool.push_back(line);
    }
    return pool;
}

// CPU time of this thread, in ms: what a frame costs whatever else the machine runs.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Figures {
    double median = 0, max = 0;
};

Figures spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3600;
    const QString pictures = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    TPlotWindow window;
    window.resize(1200 + 260, 600 + 110);
    window.show();
    const std::vector<QByteArray> pool = linePool();

    // 1. Taking.
    const double start = double(QDateTime::currentMSecsSinceEpoch()) - seconds * 1000.0;
    double now = start;
    SetClockForTesting([&now] { return QDateTime::fromMSecsSinceEpoch(qint64(now)); });
    const long rssBefore = residentKiB();
    std::vector<TReceivedLine> batch(20);
    qint64 number = 0;
    QElapsedTimer clock;
    clock.start();
    const qint64 ticks = qint64(seconds) * 50;
    for (qint64 t = 0; t < ticks; ++t) {
        for (TReceivedLine& line : batch) {
            line.number = number;
            line.text = pool[size_t(number++ % qint64(pool.size()))];
        }
        now = start + double(t) * 20;
        window.TakeLines(batch);
    }
    const double takeSeconds = clock.nsecsElapsed() / 1e9;
    const long rssAfter = residentKiB();
    SetClockForTesting({});
    const TPlotStore& store = window.Store();
    std::printf("taking: %lld lines, %lld values in %.2f s: %.2f million values a second\n",
                (long long)window.LinesPlotted(), (long long)store.Points(), takeSeconds,
                store.Points() / takeSeconds / 1e6);
    std::printf("memory: store %.2f bytes a value (%.0f MB), resident growth %.2f bytes a value\n",
                double(store.BytesUsed()) / store.Points(), store.BytesUsed() / 1e6,
                (rssAfter - rssBefore) * 1024.0 / store.Points());
    std::fflush(stdout);

    // 2. Frames.
    TPlotCanvas& canvas = *window.Canvas;
    std::printf("canvas %d x %d, plot area %d x %d\n", canvas.width(), canvas.height(),
                canvas.PlotArea().width(), canvas.PlotArea().height());
    canvas.SetPaused(true); // the same picture every frame
    {
#ifdef VARNOLT_BENCH_CHARTS
        // Qt Charts at its fastest without a GPU (no antialiasing), and as it looks best.
        ChartsPrototype charts(canvas.width() + 170, canvas.height(), false);
        ChartsPrototype smooth(canvas.width() + 170, canvas.height(), true);
#endif
        struct View {
            const char* name;
            TPlotCanvas::Span span;
            double seconds;
        };
        for (const View& v : {View{"everything", TPlotCanvas::Span::Everything, 0},
                              View{"last 60 s", TPlotCanvas::Span::Last, 60},
                              View{"last 10 s", TPlotCanvas::Span::Last, 10}}) {
            canvas.SetSpan(v.span, v.seconds);
            // The first picture of a view reads all its columns from the
            // store; the next ones only what is new.
            double cold = cpuMs();
            canvas.Picture();
            cold = cpuMs() - cold;
            const double coldWall = canvas.LastFrameMs();
            std::vector<double> own, cpu;
            for (int i = 0; i < 15; ++i) {
                const double before = cpuMs();
                canvas.Picture();
                cpu.push_back(cpuMs() - before);
                own.push_back(canvas.LastFrameMs());
            }
            if (!pictures.isEmpty())
                canvas.Picture().save(pictures + "/plot-" + QString(v.name).replace(' ', '-') +
                                      ".png");
            const Figures o = spread(own), c = spread(cpu);
            // The decimation alone, every column of every series read anew.
            const TPlotCanvas::Range sight = canvas.InSight();
            const int width = canvas.PlotArea().width();
            const double step = (sight.to - sight.from) / width;
            std::vector<TPlotStore::Column> columns(static_cast<size_t>(width));
            double decimation = cpuMs();
            for (int s = 0; s < store.SeriesCount(); ++s)
                store.Columns(s, step, qint64(std::floor(sight.from / step)), width,
                              columns.data());
            decimation = cpuMs() - decimation;
            std::printf("frame, %-10s: decimation %5.1f ms CPU; own canvas first %5.1f ms (CPU "
                        "%5.1f), then %5.1f ms median, %5.1f max (CPU %4.1f)",
                        v.name, decimation, coldWall, cold, o.median, o.max, c.median);
#ifdef VARNOLT_BENCH_CHARTS
            const TPlotCanvas::Range r = canvas.InSight();
            auto measure = [&](ChartsPrototype& c, bool decimate, int frames, const char* what) {
                std::vector<double> ms;
                for (int i = 0; i < frames; ++i)
                    ms.push_back(c.Frame(store, r.from, r.to, r.low, r.high, decimate));
                const Figures f = spread(ms);
                std::printf("; Qt Charts %s %6.1f ms median, %6.1f max", what, f.median, f.max);
            };
            measure(charts, true, 9, "decimated");
            measure(smooth, true, 5, "decimated, antialiased");
            if (v.seconds == 10) measure(charts, false, 5, "every value");
#endif
            std::printf("\n");
            std::fflush(stdout);
        }
    } // the prototypes go before the live run: a chart left behind repaints slowly
    canvas.SetPaused(false);

    // 3. Live. The switch to everything reads every column anew (its cost
    // is the "first" above); what is measured is the window following on.
    window.EverythingRadio->click();
    {
        const double before = canvas.LastFrameMs();
        QElapsedTimer switched;
        switched.start();
        while (canvas.LastFrameMs() == before && switched.elapsed() < 2000)
            app.processEvents(QEventLoop::WaitForMoreEvents, 10);
        std::printf("live, switch to everything: first picture %.1f ms, %.1f ms after the "
                    "click\n",
                    canvas.LastFrameMs(), switched.nsecsElapsed() / 1e6);
    }
    QTimer feed;
    feed.setInterval(20);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        for (TReceivedLine& line : batch) {
            line.number = number;
            line.text = pool[size_t(number++ % qint64(pool.size()))];
        }
        window.TakeLines(batch);
    });
    const double switchFrame = canvas.LastFrameMs();
    double longestFrame = 0, longestPing = 0;
    QElapsedTimer since;
    since.start();
    QTimer ping;
    ping.setInterval(10);
    ping.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ping, &QTimer::timeout, [&] {
        longestPing = std::max(longestPing, since.nsecsElapsed() / 1e6 - 10);
        if (canvas.LastFrameMs() != switchFrame) // a picture drawn since
            longestFrame = std::max(longestFrame, canvas.LastFrameMs());
        since.restart();
    });
    QEventLoop loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    feed.start();
    ping.start();
    since.restart();
    loop.exec();
    std::printf("live, everything, 1,000 lines a second for 10 s: longest frame %.1f ms, "
                "longest ping %.1f ms late, %lld values held\n",
                longestFrame, longestPing, (long long)store.Points());
    return 0;
}

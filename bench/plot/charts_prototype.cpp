/*
 * Draws a store's series with Qt Charts and times the drawing. The chart, its axes and its line
 * series live on between frames; each frame adds series new in the store, reads the points, and
 * then times handing them over, setting the ranges and rendering.
 */
#include "bench/plot/charts_prototype.h"

#include "plot/plot_store.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QValueAxis>
#include <cmath>
#include <vector>

// The view takes ownership of the chart, and the chart that of the axes and series added to it, so
// the plain pointers are not deleted here.
struct ChartsPrototype::Parts {
    QChart* chart = new QChart;
    QChartView view{chart};
    std::vector<QLineSeries*> series;
    QDateTimeAxis* x = new QDateTimeAxis;
    QValueAxis* y = new QValueAxis;
};

ChartsPrototype::ChartsPrototype(int width, int height, bool antialiased) : parts_(new Parts) {
    Parts& p = *parts_;
    p.view.resize(width, height);
    p.view.setRenderHint(QPainter::Antialiasing, antialiased);
    p.x->setFormat("hh:mm:ss");
    p.chart->addAxis(p.x, Qt::AlignBottom);
    p.chart->addAxis(p.y, Qt::AlignLeft);
    p.chart->legend()->setAlignment(Qt::AlignRight);
    p.view.show();
}

ChartsPrototype::~ChartsPrototype() = default;

double ChartsPrototype::Frame(const TPlotStore& store, double from, double to, double low,
                              double high, bool decimate) {
    Parts& p = *parts_;
    while (int(p.series.size()) < store.SeriesCount()) {
        auto* s = new QLineSeries;
        s->setName(QString::fromLatin1(store.SeriesName(int(p.series.size()))));
        // A series must belong to the chart before an axis can be attached. Series i here stands
        // for series i of the store.
        p.chart->addSeries(s);
        s->attachAxis(p.x);
        s->attachAxis(p.y);
        p.series.push_back(s);
    }
    // The points first, untimed: what is measured is the drawing.
    const int n = decimate ? int(p.chart->plotArea().width()) : 1 << 16;
    const double step = (to - from) / n;
    // Columns lie on a grid counted from time zero: with a step of 60 ms, a start at 120,030 gives
    // column 2000, which begins at 120,000.
    const qint64 first = qint64(std::floor(from / step));
    std::vector<TPlotStore::Column> columns(static_cast<size_t>(n));
    std::vector<QList<QPointF>> points(p.series.size());
    for (int i = 0; i < store.SeriesCount(); ++i) {
        store.Columns(i, step, first, n, columns.data());
        for (int c = 0; c < n; ++c) {
            const auto& col = columns[size_t(c)];
            // An empty column adds no point, so the line runs straight across the gap.
            if (!col.count) continue;
            if (!decimate) { // finer than the values: every one
                points[size_t(i)] << QPointF(col.firstTime, col.first);
                continue;
            }
            // The lowest and highest values share the column's middle, which draws its full height
            // as an upright stroke; the first and last values join it to its neighbours.
            const double mid = (double(first + c) + 0.5) * step;
            points[size_t(i)] << QPointF(col.firstTime, col.first) << QPointF(mid, col.min)
                              << QPointF(mid, col.max) << QPointF(col.lastTime, col.last);
        }
    }
    QElapsedTimer clock;
    clock.start();
    for (size_t i = 0; i < points.size(); ++i)
        p.series[i]->replace(points[i]);
    p.x->setRange(QDateTime::fromMSecsSinceEpoch(qint64(from)),
                  QDateTime::fromMSecsSinceEpoch(qint64(to)));
    p.y->setRange(low, high);
    // Renders the view before returning, so the clock takes in the drawing itself; the picture is
    // dropped.
    p.view.grab();
    return clock.nsecsElapsed() / 1e6;
}

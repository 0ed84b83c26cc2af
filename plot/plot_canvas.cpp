/*
 * Draws the stored series over time and turns mouse input into panning, zooming and clicks on
 * lines. grid() turns the view's state (following, paused or fixed) into time columns one pixel
 * wide, and rangeOf() derives the value range from the store's columns; painting and hit tests
 * both build on these two. Columns are cached for each series and reused while the step and the
 * store's generation stay the same, so a moving picture mostly computes its new end. New data only
 * starts a single-shot timer, and each repaint sets that timer's next interval from its own cost.
 */
#include "plot/plot_canvas.h"

#include "platform/base/clock.h"
#include "platform/base/code_page.h"
#include "plot/plot_store.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace {

constexpr int ClickReach = 8; // pixels
constexpr double MinSpan = 1; // ms
// About 317 years in milliseconds, the widest view fix() lets through.
constexpr double MaxSpan = 1e13;

const QColor Palette[] = {
    QColor(31, 119, 180),  QColor(214, 39, 40),  QColor(44, 160, 44), QColor(255, 127, 14),
    QColor(148, 103, 189), QColor(23, 190, 207), QColor(140, 86, 75), QColor(227, 119, 194),
    QColor(127, 127, 127), QColor(188, 189, 34),
};

double nowMs() {
    return double(Now().toMSecsSinceEpoch());
}

// The value as the device sent it: the shortest text that reads back the same.
QString valueText(double value) {
    // to_chars writes no terminating zero, so the length comes from the pointer it returns. The
    // longest doubles, such as -1.7976931348623157e+308, take 24 characters.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return QString::fromLatin1(text, end - text);
}

QString timeText(double ms, const char* format) {
    // floor, not truncation, so that a time before 1970 also rounds to the earlier millisecond:
    // -0.5 becomes -1.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(ms))).toString(QLatin1String(format));
}

// A step of 1, 2 or 5 times a power of ten, at least `raw`.
double niceStep(double raw) {
    // For raw 0.3 the power is 0.1; 0.1 and 0.2 are too small, so the step is 0.5. A raw of 0
    // gives 0 and a negative one NaN, which drawAxes tests for.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double f : {1.0, 2.0, 5.0, 10.0})
        if (f * power >= raw) return f * power;
    return 10 * power;
}

// A pixel coordinate the painter takes safely, however far off the area.
double clampPixel(double p) {
    return std::clamp(p, -1e6, 1e6);
}

} // namespace

TPlotCanvas::TPlotCanvas(const TPlotStore& store, QWidget* parent)
    : QWidget(parent), store_(store), redraw_(new QTimer(this)) {
    // Moves must arrive with no button down too, because the hover box follows the pointer.
    setMouseTracking(true);
    setMinimumSize(200, 120);
    // Qt does not clear the background first, so paintEvent has to fill the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    // A picture at most 25 times a second, however fast values come.
    redraw_->setSingleShot(true);
    redraw_->setInterval(40);
    connect(redraw_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // The last seconds move on also while nothing arrives.
    auto* clock = new QTimer(this);
    // Each tick goes through DataChanged, so it shares the frame limit with arriving data and adds
    // no repaints of its own.
    clock->setInterval(250);
    connect(clock, &QTimer::timeout, this, [this] {
        if (following_ && !paused_ && isVisible()) DataChanged();
    });
    clock->start();
}

// The ten colours repeat: series 12 gets the one at index 2. series must not be negative.
QColor TPlotCanvas::SeriesColour(int series) {
    return Palette[size_t(series) % std::size(Palette)];
}

void TPlotCanvas::SetSpan(Span span, double seconds) {
    span_ = span;
    // The lower limit keeps the grid's step above zero. In this argument order std::max also turns
    // a NaN into 0.001.
    seconds_ = std::max(0.001, seconds);
    Follow();
}

void TPlotCanvas::Follow() {
    following_ = true;
    // A paused view stays paused but moves its end up to the newest value; max keeps it from going
    // back.
    if (paused_) pausedAt_ = std::max(pausedAt_, store_.LastTime());
    update();
}

void TPlotCanvas::SetAutoscale(bool on) {
    // Takes over the range in sight, padding included, so that the picture does not jump. It must
    // be read before autoscale_ changes, since InSight() returns low_ and high_ once that is off.
    if (!on && autoscale_) {
        const Range r = InSight();
        low_ = r.low;
        high_ = r.high;
    }
    autoscale_ = on;
    update();
}

void TPlotCanvas::SetValueRange(double from, double to) {
    // The negated comparison also turns away NaN. An empty range would make PointOf divide by
    // zero.
    if (!(from < to) || !std::isfinite(from) || !std::isfinite(to)) return;
    autoscale_ = false;
    low_ = from;
    high_ = to;
    update();
}

void TPlotCanvas::SetPaused(bool paused) {
    // Read while paused_ is still false, because endTime() returns pausedAt_ afterwards. Pausing
    // again keeps the first moment.
    if (paused && !paused_) pausedAt_ = endTime();
    paused_ = paused;
    if (!paused) following_ = true;
    update();
}

void TPlotCanvas::SetShown(int series, bool shown) {
    if (series < 0) return;
    // The list grows only as far as the highest series set so far; Shown() takes a series beyond
    // its end as visible.
    if (size_t(series) >= hidden_.size()) hidden_.resize(size_t(series) + 1, 0);
    hidden_[size_t(series)] = !shown;
    update();
}

bool TPlotCanvas::Shown(int series) const {
    return size_t(series) >= hidden_.size() || !hidden_[size_t(series)];
}

// A value stamped later than the clock pushes the end forward, so it is still in sight.
double TPlotCanvas::endTime() const {
    return paused_ ? pausedAt_ : std::max(nowMs(), store_.LastTime());
}

// Column k starts at k * step, counted from the epoch and not from the left edge. A time therefore
// keeps its column number while the step stays the same, which columnsOf needs to reuse columns.
TPlotCanvas::Grid TPlotCanvas::grid() const {
    Grid g;
    g.n = std::max(1, PlotArea().width());
    if (!following_) {
        // A view of 60000 ms over 600 pixels has a step of 100 ms. The lower limit rules out a
        // division by zero.
        g.step = std::max((fixed_.to - fixed_.from) / g.n, 1e-9);
        g.first = qint64(std::floor(fixed_.from / g.step));
        return g;
    }
    const double end = endTime();
    if (span_ == Span::Everything && store_.Rows()) {
        const double first = store_.FirstTime();
        // Steps of 2^(1/8): the picture keeps its columns while it grows.
        const double wanted = std::max(end - first, 1000.0) / g.n;
        // For example, 100000 ms over 800 pixels want 125 ms a column. Its log2 of 6.966 is
        // rounded up to 7, so the step is 128 and stays so until the data spans 102400 ms.
        g.step = std::exp2(std::ceil(std::log2(wanted) * 8) / 8);
        g.first = qint64(std::floor(first / g.step));
        return g;
    }
    // Ten seconds over 500 pixels give 20 ms a column. With the end in column 1000 the picture
    // holds columns 501 to 1000, and it moves on only when the end enters column 1001.
    g.step = seconds_ * 1000 / g.n;
    g.first = qint64(std::floor(end / g.step)) - g.n + 1; // the last column holds the end
    return g;
}

// Copies the columns that the cached picture shares with this grid and asks the store only for
// those before and after them. The reference points into the cache: another call may overwrite the
// columns or move them when cache_ grows, so finish with it first.
const std::vector<TPlotStore::Column>& TPlotCanvas::columnsOf(int series, const Grid& g) const {
    if (cache_.size() < size_t(store_.SeriesCount())) cache_.resize(size_t(store_.SeriesCount()));
    Cached& c = cache_[size_t(series)];
    const bool same = c.step == g.step && c.generation == store_.Generation();
    // The columns both pictures share and that were final then.
    qint64 keepFrom = 0, keepTo = 0;
    if (same) {
        keepFrom = std::max(g.first, c.first);
        keepTo = std::min(g.first + g.n, c.first + qint64(c.columns.size()));
        // A column that ended after the newest value of that time may have gained values since.
        // With a step of 100 and final at 1250, keepTo falls to 12, so column 12 (1200 to 1300) is
        // read again.
        while (keepTo > keepFrom && double(keepTo) * g.step > c.final)
            --keepTo;
    }
    c.spare.resize(size_t(g.n));
    TPlotStore::Column* out = c.spare.data();
    if (keepTo > keepFrom) {
        std::copy(c.columns.begin() + (keepFrom - c.first), c.columns.begin() + (keepTo - c.first),
                  out + (keepFrom - g.first));
        store_.Columns(series, g.step, g.first, int(keepFrom - g.first), out);
        store_.Columns(series, g.step, keepTo, int(g.first + g.n - keepTo),
                       out + (keepTo - g.first));
    } else {
        store_.Columns(series, g.step, g.first, g.n, out);
    }
    // Building in spare left the old columns readable for the copy. The swap keeps both buffers,
    // so a picture of the same width allocates nothing.
    std::swap(c.columns, c.spare);
    c.step = g.step;
    c.first = g.first;
    c.generation = store_.Generation();
    c.final = store_.LastTime();
    return c.columns;
}

// The time range comes from the grid, so it covers whole columns and can differ from fixed_ by
// part of a column. With autoscale on, only shown series count.
TPlotCanvas::Range TPlotCanvas::rangeOf(const Grid& g) const {
    Range r;
    r.from = g.from();
    r.to = g.to();
    if (!autoscale_) {
        r.low = low_;
        r.high = high_;
        return r;
    }
    bool any = false;
    for (int s = 0; s < store_.SeriesCount(); ++s) {
        if (!Shown(s)) continue;
        for (const TPlotStore::Column& col : columnsOf(s, g)) {
            // An empty column has no minimum or maximum to count.
            if (!col.count) continue;
            r.low = any ? std::min(r.low, col.min) : col.min;
            r.high = any ? std::max(r.high, col.max) : col.max;
            any = true;
        }
    }
    if (!any) {
        r.low = 0;
        r.high = 1;
    } else if (r.high - r.low <= std::abs(r.high) * 1e-12) {
        // A flat line gets a tenth of its value on either side: a constant 50 shows 45 to 55, and
        // a constant 0 shows -1 to 1.
        const double pad = r.high == 0 ? 1 : std::abs(r.high) * 0.1;
        r.low -= pad;
        r.high += pad;
    } else {
        // Values from 0 to 100 show as -5 to 105, so the extremes stay off the frame.
        const double pad = (r.high - r.low) * 0.05;
        r.low -= pad;
        r.high += pad;
    }
    if (!std::isfinite(r.high - r.low)) { // the widest values a double holds
        // Half the maximum on each side makes the difference exactly the largest double, which is
        // still finite; PointOf divides by it.
        r.low = -std::numeric_limits<double>::max() / 2;
        r.high = std::numeric_limits<double>::max() / 2;
    }
    return r;
}

TPlotCanvas::Range TPlotCanvas::InSight() const {
    return rangeOf(grid());
}

void TPlotCanvas::fix(const Range& range) {
    Range r = range;
    // A span outside the limits is corrected around the middle: 1000.0 to 1000.4 becomes 999.7 to
    // 1000.7.
    const double span = std::clamp(r.to - r.from, MinSpan, MaxSpan);
    // Within a few hundred thousand years of 1970: the grid counts its
    // columns in 64 bits.
    const double middle = std::clamp(r.from / 2 + r.to / 2, -1e16, 1e16);
    r.from = middle - span / 2;
    r.to = middle + span / 2;
    following_ = false;
    fixed_ = r;
    update();
}

// The left margin is measured from a fixed sample text, so the area does not shift when the labels
// change. The limits of 1 keep divisions by its width and height valid in a tiny widget.
QRect TPlotCanvas::PlotArea() const {
    const QFontMetrics m = fontMetrics();
    const int left = m.horizontalAdvance(QStringLiteral("-0.000000e+00")) + 8;
    return QRect(left, 8, std::max(1, width() - left - 12),
                 std::max(1, height() - 8 - m.height() - 8));
}

// Pixel rows grow downwards, so the value is subtracted: in an area with top 8 and height 200, the
// range 0 to 10 puts 10 at y = 8 and 0 at y = 208.
QPointF TPlotCanvas::PointOf(double time, double value, const Range& r) const {
    const QRect a = PlotArea();
    const double x = a.left() + (time - r.from) / (r.to - r.from) * a.width();
    const double y = a.top() + a.height() - (value - r.low) / (r.high - r.low) * a.height();
    return QPointF(clampPixel(x), clampPixel(y));
}

void TPlotCanvas::DataChanged() {
    // A running timer is not restarted; otherwise a steady stream of values would put the picture
    // off for ever.
    if (!paused_ && !redraw_->isActive()) redraw_->start();
}

QImage TPlotCanvas::Picture() {
    // Sized in device pixels: 400 by 300 at a ratio of 2 makes an image of 800 by 600. render()
    // runs paintEvent, so the hover box and the word Paused come along.
    QImage image(size() * devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio());
    image.fill(Qt::white);
    render(&image);
    return image;
}

void TPlotCanvas::paintEvent(QPaintEvent*) {
    QElapsedTimer clock;
    clock.start();
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // Taken once for the whole picture: the clock moves on between calls, and series drawn on
    // different grids would not line up.
    const Grid g = grid();
    const Range range = rangeOf(g);
    const QRect area = PlotArea();
    drawAxes(painter, range, area);
    if (image_.size() != area.size())
        image_ = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    // Transparent, so the axes already painted show through. The image holds one pixel for each
    // column of the grid and is reused while the area keeps its size.
    image_.fill(Qt::transparent);
    for (int s = 0; s < store_.SeriesCount(); ++s)
        if (Shown(s)) drawSeries(s, g, range);
    painter.drawImage(area.topLeft(), image_);
    drawHover(painter, range, area);
    if (paused_) {
        painter.setPen(QColor(160, 0, 0));
        painter.drawText(area.adjusted(0, 4, -8, 0), Qt::AlignRight | Qt::AlignTop,
                         QStringLiteral("Paused"));
    }
    lastFrameMs_ = clock.nsecsElapsed() / 1e6;
    // However costly a picture is, the window stays free most of the time.
    redraw_->setInterval(std::clamp(int(lastFrameMs_ * 4), 40, 1000));
}

void TPlotCanvas::drawAxes(QPainter& painter, const Range& r, const QRect& area) const {
    const QFontMetrics m = fontMetrics();
    const QColor grid(232, 232, 232), text(60, 60, 60);
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(area.adjusted(0, 0, -1, -1));

    // Values: a step of 1, 2 or 5 every 40 pixels or more.
    const double valueStep = niceStep((r.high - r.low) / std::max(1, area.height() / 40));
    // An area 200 pixels high over -5 to 105 has room for 5 steps of 22, so the step is 50 and the
    // lines fall on 0, 50 and 100.
    if (std::isfinite(valueStep) && valueStep > 0) {
        for (double v = std::ceil(r.low / valueStep) * valueStep; v <= r.high; v += valueStep) {
            // Repeated adding can leave a tiny remainder where zero is meant, which would be
            // printed as a number with an exponent.
            const double shown = std::abs(v) < valueStep * 1e-9 ? 0 : v;
            const int y = int(std::lround(PointOf(r.from, shown, r).y()));
            painter.setPen(grid);
            painter.drawLine(area.left() + 1, y, area.right() - 1, y);
            painter.setPen(text);
            painter.drawText(QRect(0, y - m.height() / 2, area.left() - 4, m.height()),
                             Qt::AlignRight | Qt::AlignVCenter, QString::number(shown, 'g', 6));
            // When the step is too small to change v the loop would never end.
            if (v + valueStep == v) break;
        }
    }

    // Times, on round steps of the local clock, 90 pixels apart or more.
    static const double Steps[] = {1,    2,    5,    10,    20,    50,    100,   200,    500,   1e3,
                                   2e3,  5e3,  1e4,  15e3,  3e4,   6e4,   12e4,  3e5,    6e5,   9e5,
                                   18e5, 36e5, 72e5, 108e5, 216e5, 432e5, 864e5, 1728e5, 6048e5};
    const double span = r.to - r.from;
    // The largest step stands unless a smaller one is wide enough. With 60000 ms over 600 pixels,
    // 5000 ms take only 50 pixels and 10000 ms take 100, so 10000 is chosen.
    double step = Steps[std::size(Steps) - 1];
    for (const double s : Steps)
        if (s / span * area.width() >= 90) {
            step = s;
            break;
        }
    // Zoomed out beyond weeks: whole weeks, still 90 pixels apart.
    const double fit = span / std::max(1.0, area.width() / 90.0);
    if (step < fit) step = std::ceil(fit / step) * step;
    const char* format = step < 1000 ? "hh:mm:ss.zzz" : step < 60000 ? "hh:mm:ss" : "hh:mm";
    // Adding the zone's offset before rounding and removing it afterwards puts the ticks on local
    // times: one hour ahead of UTC, a 6-hour step can fall on 23:00 UTC, which is local midnight.
    const double offset = QDateTime::fromMSecsSinceEpoch(qint64(r.from)).offsetFromUtc() * 1000.0;
    for (double t = std::ceil((r.from + offset) / step) * step - offset; t <= r.to; t += step) {
        const int x = int(std::lround(PointOf(t, r.low, r).x()));
        painter.setPen(grid);
        painter.drawLine(x, area.top() + 1, x, area.bottom() - 1);
        painter.setPen(text);
        const QString label = timeText(t, format);
        const int w = m.horizontalAdvance(label);
        // Keeps the first and last labels inside the widget; the inner max keeps the upper bound
        // from falling below 0 when a label is wider than the widget.
        painter.drawText(std::clamp(x - w / 2, 0, std::max(0, width() - w)),
                         area.bottom() + 4 + m.ascent(), label);
        if (t + step == t) break;
    }
}

void TPlotCanvas::drawSeries(int series, const Grid& g, const Range& r) {
    const std::vector<TPlotStore::Column>& columns = columnsOf(series, g);
    const int n = std::min(image_.width(), g.n), h = image_.height();
    const double perPixel = g.step;
    // The neighbours just outside the view let the line run on to both edges of the area instead
    // of stopping at the outermost value in sight.
    const TPlotStore::Point before = store_.Before(series, g.from());
    const TPlotStore::Point after = store_.AtOrAfter(series, g.to());
    auto yOf = [&](double value) { return clampPixel(h - (value - r.low) / (r.high - r.low) * h); };
    auto xOf = [&](double time) { return clampPixel((time - r.from) / perPixel); };
    qint64 values = 0;
    for (const TPlotStore::Column& c : columns)
        values += c.count;
    const QColor colour = SeriesColour(series);

    // With 600 columns, up to 200 values go this way, and up to 75 also get dots, one for each
    // column that has values.
    if (values <= n / 3) {
        // Few values: the line through each of them, smooth.
        QPolygonF line;
        if (before.valid) line << QPointF(xOf(before.time), yOf(before.value));
        for (int c = 0; c < n; ++c) {
            const TPlotStore::Column& col = columns[size_t(c)];
            if (col.count == 0) continue;
            line << QPointF(xOf(col.firstTime), yOf(col.first));
            if (col.count > 1) line << QPointF(xOf(col.lastTime), yOf(col.last));
        }
        if (after.valid) line << QPointF(xOf(after.time), yOf(after.value));
        QPainter painter(&image_);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(colour, 1.5));
        painter.setBrush(colour);
        if (line.size() > 1) painter.drawPolyline(line);
        if (values <= n / 8) // each value seen
            for (int c = 0; c < n; ++c)
                if (columns[size_t(c)].count)
                    painter.drawEllipse(
                        QPointF(xOf(columns[size_t(c)].firstTime), yOf(columns[size_t(c)].first)),
                        1.5, 1.5);
        return;
    }

    // Many values a pixel: each column is a span from its smallest value to
    // its largest, joined to the last value of the column before, so the
    // line stays whole; a gap between columns is bridged by a straight line.
    top_.assign(size_t(n), INT_MAX);
    // A column left at INT_MAX and INT_MIN has its top greater than its bottom, which the block
    // loop below reads as empty.
    bottom_.assign(size_t(n), INT_MIN);
    start_.resize(size_t(n));
    length_.resize(size_t(n));
    // Widens a column's span by the rows between y0 and y1, given in either order and cut to the
    // image. A stretch wholly above or below the image leaves an untouched column empty.
    auto cover = [&](int c, double y0, double y1) {
        if (c < 0 || c >= n) return;
        const int a = int(std::floor(std::min(y0, y1))), b = int(std::floor(std::max(y0, y1)));
        top_[size_t(c)] = std::min(top_[size_t(c)], std::max(a, 0));
        bottom_[size_t(c)] = std::max(bottom_[size_t(c)], std::min(b, h - 1));
    };
    // From column c0 at y0 to column c1 at y1, each column taking its share.
    auto join = [&](double c0, double y0, double c1, double y1) {
        // Equal positions would divide by zero, so the one column covers both heights.
        if (c1 <= c0) return cover(int(std::floor(c1)), y0, y1);
        // From 2.5 at height 10 to 4.5 at height 30 the slope is 10: column 2 covers 10 to 15,
        // column 3 covers 15 to 25 and column 4 covers 25 to 30. Limiting first and last to the
        // image keeps a far-off neighbour from lengthening the loop.
        const double slope = (y1 - y0) / (c1 - c0);
        const int first = int(std::max(std::floor(c0), 0.0));
        const int last = int(std::min(std::floor(c1), double(n - 1)));
        for (int k = first; k <= last; ++k) {
            const double from = std::max(double(k), c0), to = std::min(double(k + 1), c1);
            cover(k, y0 + (from - c0) * slope, y0 + (to - c0) * slope);
        }
    };
    bool joined = before.valid;
    double lastColumn = joined ? xOf(before.time) : 0, lastY = joined ? yOf(before.value) : 0;
    for (int c = 0; c < n; ++c) {
        const TPlotStore::Column& col = columns[size_t(c)];
        if (col.count == 0) continue;
        const double x = xOf(col.firstTime);
        if (joined) join(lastColumn, lastY, x, yOf(col.first));
        // The smallest and largest value may lie between the first and last in time, so the joins
        // alone would miss them.
        cover(c, yOf(col.min), yOf(col.max));
        joined = true;
        lastColumn = xOf(col.lastTime);
        lastY = yOf(col.last);
    }
    if (joined && after.valid) join(lastColumn, lastY, xOf(after.time), yOf(after.value));

    // Row by row, so that memory is written in order, in blocks of columns
    // that skip the rows none of their spans reach. A span is a start and a
    // length, so a pixel's test is one unsigned comparison.
    constexpr int Chunk = 32;
    // Opaque series colours have the same bits premultiplied or not, so the value can be written
    // straight into the image.
    const QRgb pixel = colour.rgba();
    for (int from = 0; from < n; from += Chunk) {
        const int to = std::min(n, from + Chunk);
        int rowFrom = h, rowTo = -1;
        for (int c = from; c < to; ++c) {
            const int t = top_[size_t(c)], b = bottom_[size_t(c)];
            if (t <= b) {
                start_[size_t(c)] = uint32_t(t);
                length_[size_t(c)] = uint32_t(b - t + 1);
                rowFrom = std::min(rowFrom, t);
                rowTo = std::max(rowTo, b);
            } else {
                start_[size_t(c)] = 0;
                length_[size_t(c)] = 0;
            }
        }
        const uint32_t* start = start_.data();
        const uint32_t* length = length_.data();
        // With start 10 and length 5, rows 10 to 14 pass; for row 9 the unsigned difference wraps
        // to 4294967295 and fails. Length 0 lets no row pass. A block without spans keeps rowFrom
        // at h and rowTo at -1, so its loop does not run.
        for (int y = rowFrom; y <= rowTo; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
            for (int c = from; c < to; ++c)
                if (uint32_t(y) - start[c] < length[c]) row[c] = pixel;
        }
    }
}

// The first entry has series -1 and carries the pointer's time; the series with a value in reach
// follow. Outside the area the result is empty, which drawHover takes as nothing to draw.
std::vector<TPlotCanvas::Hovered> TPlotCanvas::hovered(const QPoint& at, const Range& r,
                                                       const QRect& area) const {
    std::vector<Hovered> found;
    if (!area.contains(at)) return found;
    const double perPixel = (r.to - r.from) / area.width();
    const double time = r.from + (at.x() - area.left()) * perPixel;
    found.push_back({-1, time, 0});
    for (int s = 0; s < store_.SeriesCount(); ++s) {
        if (!Shown(s)) continue;
        // The reach is converted from pixels to time: at 20 ms a pixel, 8 pixels are 160 ms.
        const TPlotStore::Nearest n = store_.NearestTo(s, time, ClickReach * perPixel);
        if (n.valid) found.push_back({s, n.time, n.value});
    }
    return found;
}

QStringList TPlotCanvas::ValuesAt(const QPoint& at) const {
    QStringList lines;
    for (const Hovered& h : hovered(at, InSight(), PlotArea()))
        lines << (h.series < 0 ? timeText(h.time, "hh:mm:ss.zzz")
                               : AnsiToText(store_.SeriesName(h.series)) + QStringLiteral(": ") +
                                     valueText(h.value));
    return lines;
}

void TPlotCanvas::drawHover(QPainter& painter, const Range& r, const QRect& area) {
    // The view moves with the pointer during a drag, so no values are shown for it.
    if (dragging_) return;
    const std::vector<Hovered> found = hovered(hover_, r, area);
    if (found.empty()) return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QColor(150, 150, 150));
    painter.drawLine(hover_.x(), area.top(), hover_.x(), area.bottom());
    // lines and colours grow together, one entry each per hovered item, because the last loop
    // indexes both with i.
    QStringList lines;
    std::vector<QColor> colours;
    for (const Hovered& h : found) {
        if (h.series < 0) {
            lines << timeText(h.time, "hh:mm:ss.zzz");
            colours.push_back(QColor(60, 60, 60));
            continue;
        }
        painter.setPen(SeriesColour(h.series));
        painter.setBrush(Qt::white);
        painter.drawEllipse(PointOf(h.time, h.value, r), 3, 3);
        lines << AnsiToText(store_.SeriesName(h.series)) + QStringLiteral(": ") +
                     valueText(h.value);
        colours.push_back(SeriesColour(h.series));
    }
    const QFontMetrics m = fontMetrics();
    int w = 0;
    for (const QString& l : lines)
        w = std::max(w, m.horizontalAdvance(l));
    QRect box(hover_.x() + 12, area.top() + 8, w + 12, int(lines.size()) * m.height() + 8);
    // Near the right edge the box moves to the other side of the pointer.
    if (box.right() > area.right()) box.moveRight(hover_.x() - 12);
    painter.setPen(QColor(180, 180, 180));
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRect(box);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        painter.setPen(colours[size_t(i)]);
        painter.drawText(box.left() + 6, box.top() + 4 + m.ascent() + int(i) * m.height(),
                         lines[i]);
    }
}

// series and line are meaningful only when this returns true: a value between 8 and 9 pixels away
// sets them and is still refused at the end. Of equally near values, the first series wins.
bool TPlotCanvas::pointNear(const QPoint& at, int& series, qint64& line) const {
    const Range r = InSight();
    const QRect area = PlotArea();
    if (!area.contains(at)) return false;
    const double perPixel = (r.to - r.from) / area.width();
    const double time = r.from + (at.x() - area.left()) * perPixel;
    double best = ClickReach + 1;
    for (int s = 0; s < store_.SeriesCount(); ++s) {
        if (!Shown(s)) continue;
        const TPlotStore::Nearest n = store_.NearestTo(s, time, ClickReach * perPixel);
        // A value without a line number of 0 or more cannot be clicked.
        if (!n.valid || n.line < 0) continue;
        double d = QLineF(PointOf(n.time, n.value, r), at).length();
        if (d > ClickReach) {
            // Among many values a pixel the line covers its column from the
            // smallest to the largest: a click on it is a click on the column.
            const std::vector<TPlotStore::Column>& columns = columnsOf(s, grid());
            const TPlotStore::Column& column =
                columns[size_t(std::clamp(at.x() - area.left(), 0, int(columns.size()) - 1))];
            // The largest value has the smaller y, so it bounds the column at the top, with 2
            // pixels of slack each way. The distance then counts sideways only.
            if (column.count > 1 && at.y() >= PointOf(time, column.max, r).y() - 2 &&
                at.y() <= PointOf(time, column.min, r).y() + 2)
                d = std::abs(PointOf(n.time, n.value, r).x() - at.x());
        }
        if (d < best) {
            best = d;
            series = s;
            line = n.line;
        }
    }
    return best <= ClickReach;
}

void TPlotCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    dragging_ = false;
    pressedAt_ = event->position().toPoint();
    // Each drag step is measured from this range and not from the step before, so rounding does
    // not add up.
    pressedRange_ = InSight();
}

void TPlotCanvas::mouseMoveEvent(QMouseEvent* event) {
    hover_ = event->position().toPoint();
    // Up to 3 pixels of movement, across and down together, still count as a click.
    if (pressed_ && (hover_ - pressedAt_).manhattanLength() > 3) {
        const QRect area = PlotArea();
        const Range& p = pressedRange_;
        // With 60000 ms over 600 pixels, a drag of 50 pixels to the right moves the view 5000 ms
        // back, so the picture follows the pointer.
        const double dt = (hover_.x() - pressedAt_.x()) * (p.to - p.from) / area.width();
        Range moved = p;
        moved.from -= dt;
        moved.to -= dt;
        // Under autoscale the value range is computed from the data in sight, so only the time
        // moves.
        if (!autoscale_) {
            const double dv = (hover_.y() - pressedAt_.y()) * (p.high - p.low) / area.height();
            low_ = p.low + dv;
            high_ = p.high + dv;
        }
        // ViewChanged goes out at the first step of a drag and again at its release, not for the
        // moves between.
        const bool first = !dragging_;
        dragging_ = true;
        fix(moved);
        if (first) emit ViewChanged();
        return;
    }
    update();
}

void TPlotCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    if (dragging_) {
        dragging_ = false;
        emit ViewChanged();
        update();
        return;
    }
    // Reached only when the press did not become a drag, so panning never selects a line.
    int series = -1;
    qint64 line = -1;
    if (pointNear(event->position().toPoint(), series, line)) emit LineClicked(line);
}

// The second press of a double click arrives here and not in mousePressEvent. pressed_ stays
// false, and the release that follows is not taken as a click.
void TPlotCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    Follow();
    emit ViewChanged();
}

void TPlotCanvas::wheelEvent(QWheelEvent* event) {
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) return;
    // One notch of 120 shrinks the span to 0.8 of itself, and one the other way widens it to 1.25.
    const double factor = std::pow(0.8, notches);
    const QRect area = PlotArea();
    const Range r = InSight();
    const QPointF at = event->position();
    if (event->modifiers() & Qt::ControlModifier) {
        const double value =
            r.low + (area.top() + area.height() - at.y()) * (r.high - r.low) / area.height();
        // Goes through SetValueRange, which turns autoscale off and ignores a range that has
        // shrunk to nothing.
        SetValueRange(value - (value - r.low) * factor, value + (r.high - value) * factor);
    } else {
        const double time = r.from + (at.x() - area.left()) * (r.to - r.from) / area.width();
        Range zoomed = r;
        // The time under the pointer keeps its place: in 0 to 1000 with the pointer at 250, one
        // notch gives 50 to 850, and 250 is still a quarter of the way across.
        zoomed.from = time - (time - r.from) * factor;
        zoomed.to = time + (r.to - time) * factor;
        fix(zoomed);
    }
    emit ViewChanged();
    event->accept();
}

void TPlotCanvas::leaveEvent(QEvent*) {
    // This point lies outside PlotArea, which starts at least 8 pixels in, so the next picture has
    // no hover box.
    hover_ = QPoint(-1, -1);
    update();
}

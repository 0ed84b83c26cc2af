#pragma once
// TPlotCanvas: the picture of the plot. x is time, y the values; each series
// a line in its colour. It draws by decimation: every pixel column of a
// series is one search in the store, drawn as a span from the column's
// smallest value to its largest, joined to the column before, so a picture
// of tens of millions of values costs what one of a few thousand does. Where
// there are fewer values than pixels, the line runs through each of them.
//
// The columns lie on a grid of time (column k is [k * step, (k + 1) * step)),
// so a picture that moves on, or is dragged, reads from the store only the
// columns it has not read before and those new values may still change.
// Following everything, the step grows in steps of about 9 %, not with every
// frame.
//
// What is in sight: following (the last N seconds, or everything) until the
// user zooms (the wheel, in time; with Ctrl, in value) or drags; a
// double-click follows again. While paused it stays where it was, and
// zooming and dragging still work. Hovering shows the values nearest in
// time; clicking a point gives its terminal line.

#include "plot/plot_store.h"

#include <QImage>
#include <QPoint>
#include <QStringList>
#include <QWidget>
#include <vector>

class QTimer;

class TPlotCanvas : public QWidget {
    Q_OBJECT

public:
    explicit TPlotCanvas(const TPlotStore& store, QWidget* parent = nullptr);

    enum class Span { Last, Everything };
    // Follows again, over the last `seconds` or over everything.
    void SetSpan(Span span, double seconds);
    Span CurrentSpan() const { return span_; }
    double SpanSeconds() const { return seconds_; }
    bool Following() const { return following_; }
    void Follow();

    void SetAutoscale(bool on);
    bool Autoscale() const { return autoscale_; }
    // The fixed range of y; autoscale off.
    void SetValueRange(double from, double to);

    // A paused picture stays where it was; the store goes on taking.
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }

    void SetShown(int series, bool shown);
    bool Shown(int series) const;
    static QColor SeriesColour(int series);

    // What is in sight now: times in ms since the epoch, and values.
    struct Range {
        double from = 0, to = 1;
        double low = 0, high = 1;
    };
    Range InSight() const;
    // The area the values are drawn in, and where a value shows.
    QRect PlotArea() const;
    QPointF PointOf(double time, double value, const Range& range) const;

    // What hovering over a place shows: the time there, then "name: value"
    // of each series shown with a value within a few pixels; empty outside
    // the plot area.
    QStringList ValuesAt(const QPoint& at) const;

    // New values came: the picture is redrawn soon (not at every line).
    void DataChanged();
    QImage Picture();

    // How long the last picture took to draw, in ms (for the bench).
    double LastFrameMs() const { return lastFrameMs_; }

signals:
    void LineClicked(qint64 line);
    // The user zoomed, dragged or followed again: the controls show it.
    void ViewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The columns in sight: the grid's step, its first column, how many.
    struct Grid {
        double step = 1;
        qint64 first = 0;
        int n = 1;
        double from() const { return double(first) * step; }
        double to() const { return double(first + n) * step; }
    };
    Grid grid() const;
    // A series' columns of the grid, read from the store only where they
    // are new or may have changed since the last time.
    const std::vector<TPlotStore::Column>& columnsOf(int series, const Grid& grid) const;
    Range rangeOf(const Grid& grid) const;
    double endTime() const;
    void fix(const Range& range); // stops following, at this range
    void drawAxes(QPainter& painter, const Range& range, const QRect& area) const;
    // Into image_, the plot area's size.
    void drawSeries(int series, const Grid& grid, const Range& range);
    struct Hovered {
        int series; // -1: the time under the pointer
        double time, value;
    };
    std::vector<Hovered> hovered(const QPoint& at, const Range& range, const QRect& area) const;
    void drawHover(QPainter& painter, const Range& range, const QRect& area);
    // The point nearest to a place in the picture, within a few pixels.
    bool pointNear(const QPoint& at, int& series, qint64& line) const;

    struct Cached {
        double step = 0;
        qint64 first = 0;
        qint64 generation = -1;
        double final = 0; // the columns that end by then are final
        std::vector<TPlotStore::Column> columns;
        std::vector<TPlotStore::Column> spare;
    };
    const TPlotStore& store_;
    std::vector<char> hidden_;
    Span span_ = Span::Last;
    double seconds_ = 60;
    bool following_ = true;
    bool paused_ = false;
    double pausedAt_ = 0;
    bool autoscale_ = true;
    Range fixed_;     // in sight when not following
    double low_ = 0;  // the fixed range of y
    double high_ = 1; // (autoscale off)
    QTimer* redraw_;
    QPoint hover_{-1, -1};
    QPoint pressedAt_;
    Range pressedRange_;
    bool dragging_ = false;
    bool pressed_ = false;
    double lastFrameMs_ = 0;
    QImage image_;
    mutable std::vector<Cached> cache_; // by series
    std::vector<int> top_, bottom_;
    std::vector<uint32_t> start_, length_;
};

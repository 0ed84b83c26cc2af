#pragma once
// TPlotStore: every value the plot holds, and what drawing asks of them.
//
// A row is one received line that gave values: its time of arrival and the
// number of its line in the terminal view. A series holds its values with
// the row each came from. Both live in pages of a few thousand entries,
// never moved once written, so a store of tens of millions of values grows
// without copying: a value costs 12 bytes, a row 12 bytes shared by the
// values of its line; every 64 values of a series also keep their minimum
// and maximum, so a pixel column's extremes are read from those and never
// from every value in it.
//
// The store is bounded: beyond its byte budget the oldest rows go, with the
// values that came with them. Memory that the system refuses, or the room
// kept back for the user once memory ran out (MayGrowStore), stops the store
// from taking more (Failure() then says so); it never throws.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TPlotStore {
public:
    // At most this many series; values of series beyond them are skipped.
    static constexpr int MaxSeries = 64;
    // The default budget: one hour of 8 series at 1,000 lines a second
    // takes about 400 MB.
    static constexpr qint64 DefaultBudget = qint64(1) << 30;

    explicit TPlotStore(qint64 budgetBytes = DefaultBudget);
    ~TPlotStore();
    TPlotStore(const TPlotStore&) = delete;
    TPlotStore& operator=(const TPlotStore&) = delete;

    struct Sample {
        int series;
        double value;
    };
    // The series of that name, made on first use; -1 when MaxSeries are taken.
    int SeriesIndex(QByteArrayView name);
    // One line's values, at timeMs (milliseconds since the epoch; a time
    // before the last row's counts as the last row's) from view line `line`.
    // False when nothing was stored (no values, or a failure).
    bool Add(double timeMs, qint64 line, const Sample* samples, int count);
    void Clear();

    int SeriesCount() const { return int(series_.size()); }
    const QByteArray& SeriesName(int series) const;

    qint64 Rows() const { return rowsEnd_ - rowsBegin_; }
    qint64 Points() const { return points_; }
    // Every value that was skipped because a series was beyond MaxSeries.
    qint64 Refused() const { return refused_; }
    // The values dropped as the oldest when the budget was reached.
    qint64 Dropped() const { return dropped_; }
    qint64 BytesUsed() const { return bytes_; }
    qint64 Budget() const { return budget_; }
    // Empty while all is well; once memory was refused, the message.
    const QString& Failure() const { return failure_; }

    // The time of the first and last row; 0 without rows.
    double FirstTime() const;
    double LastTime() const;

    // What a series has in one pixel column [from, to) of time.
    struct Column {
        qint64 count = 0; // values in it; the rest is meaningless without any
        double min = 0, max = 0;
        double first = 0, last = 0;         // the first and last value, by time
        double firstTime = 0, lastTime = 0; // and their times
    };
    // The columns of a grid of `step` milliseconds: out[i] holds the values
    // in [(first + i) * step, (first + i + 1) * step), i in [0, n). Costs a
    // search per column, not a visit per value. A column that ends before
    // LastTime() stays as it is while values are added.
    void Columns(int series, double step, qint64 first, int n, Column* out) const;

    struct Point {
        bool valid = false;
        double time = 0, value = 0;
    };
    // The last value before `time`, and the first at or after it: where the
    // line enters and leaves a stretch of time.
    Point Before(int series, double time) const;
    Point AtOrAfter(int series, double time) const;

    // Counts Clear and every drop of the oldest: what was read before may
    // have changed, not only grown.
    qint64 Generation() const { return generation_; }

    // The value of the series nearest in time to `at`, within `reach`
    // milliseconds; invalid when there is none.
    struct Nearest {
        bool valid = false;
        double time = 0, value = 0;
        qint64 line = -1; // the view line it came from
    };
    Nearest NearestTo(int series, double at, double reach) const;

    // The smallest and largest value of the series in [from, to]; false when none.
    bool Range(int series, double from, double to, double& min, double& max) const;

    // The rows in [from, to] as CSV: "time" and the series' names, then a
    // line per row that has a value of one of them, its time as yyyy-MM-dd
    // hh:mm:ss.zzz (local time), and the value of each series given, or
    // nothing where its line had none. Handed out in pieces, a line at a
    // time, so that no copy of it all is made.
    void WriteCsv(double from, double to, const std::vector<int>& series,
                  const std::function<void(QByteArrayView)>& write) const;
    QByteArray Csv(double from, double to, const std::vector<int>& series) const;

    // Test seam: what one row and one value cost of the budget.
    static constexpr int RowBytes = 12;
    static constexpr int ValueBytes = 12;

private:
    struct RowPage;
    struct SeriesPage;
    struct Series;

    double rowTime(qint64 row) const;
    qint64 rowLine(qint64 row) const;
    // The first value of the series at or after `at` in time.
    qint64 lowerBound(const Series& s, double at) const;
    qint64 lowerBoundFrom(const Series& s, qint64 from, double at) const;
    size_t pageIndex(const Series& s, qint64 index) const;
    const SeriesPage& pageOf(const Series& s, qint64 index, int& slot) const;
    qint64 rowOf(const Series& s, qint64 index) const;
    double valueOf(const Series& s, qint64 index) const;
    double timeOf(const Series& s, qint64 index) const { return rowTime(rowOf(s, index)); }
    void extremes(const Series& s, qint64 from, qint64 to, double& min, double& max) const;
    bool append(double timeMs, qint64 line, const Sample* samples, int count);
    void dropOldest();
    void fail();

    qint64 budget_;
    // A page pointer each: taking the oldest off the front moves a few
    // thousand pointers at most, and a lookup is one load.
    std::vector<std::unique_ptr<RowPage>> rows_;
    qint64 rowsBegin_ = 0, rowsEnd_ = 0; // row numbers: the first kept, one past the last
    std::vector<std::unique_ptr<Series>> series_;
    qint64 points_ = 0;
    qint64 refused_ = 0;
    qint64 dropped_ = 0;
    qint64 bytes_ = 0;
    qint64 generation_ = 0;
    QString failure_;
};

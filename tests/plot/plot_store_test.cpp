/*
 * Checks the store of plotted values against slow and plain answers. The Filled fixture gives the
 * same random rows to the store and to a Model that keeps them in vectors; expectColumns then
 * works out columns and neighbours from the vectors and asks for exact equality. Bounded does the
 * same with a small budget, where the model must first be cut to the rows the store still has. The
 * PlotStore tests fill stores by hand to check size, refused input, exhausted memory and CSV text.
 */
#include "plot/plot_store.h"

#include "platform/base/memory_reserve.h"
#include "tests/support/process_memory.h"
#include "tests/support/resource_limit.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

// The same values, kept the plain way: what every answer of the store is
// checked against.
struct Model {
    struct Value {
        qint64 row;
        double time, value;
        qint64 line;
    };
    std::vector<std::vector<Value>> series;

    void add(qint64 row, double time, qint64 line, int s, double v) {
        // Room is made up to index s; series skipped on the way get empty vectors.
        if (int(series.size()) <= s) series.resize(size_t(s) + 1);
        series[size_t(s)].push_back({row, time, v, line});
    }
    // Drops what came before the first row kept.
    void keepFrom(qint64 row) {
        // Values are added in row order, so everything before the first match is older. With no
        // match the whole vector goes.
        for (auto& values : series)
            values.erase(values.begin(),
                         std::find_if(values.begin(), values.end(),
                                      [&](const Value& v) { return v.row >= row; }));
    }
};

// Rows at random steps in time (several on one time too), each with a
// random choice of series, as a noisy stream of lines gives them.
class Filled : public ::testing::Test {
protected:
    TPlotStore store;
    Model model;
    // The fixed seed gives the same rows on each run, so a failure can be repeated.
    std::mt19937 random{27};
    // Milliseconds since 1970, as the CSV test uses them. A double this large still has steps of
    // about 0.0002, so the half milliseconds added below are exact.
    double time = 1.7e12;
    qint64 rows = 0;

    explicit Filled(qint64 budget = TPlotStore::DefaultBudget) : store(budget) {}

    void fill(int count, int seriesCount, bool sparse) {
        std::vector<int> index;
        // Asking again for a known name gives its old index, so a second fill carries on with the
        // same series.
        for (int s = 0; s < seriesCount; ++s)
            index.push_back(store.SeriesIndex(QByteArray("s") + QByteArray::number(s)));
        std::uniform_int_distribution<int> step(0, 3), coin(0, 3);
        std::normal_distribution<double> noise(0, 100);
        std::vector<TPlotStore::Sample> samples;
        for (int i = 0; i < count; ++i) {
            // A step of 0, 0.5, 1 or 1.5 ms: about a quarter of the rows share the time of the row
            // before.
            time += step(random) * 0.5;
            samples.clear();
            // A sparse row holds each series with a chance of one in four. Values are rounded to
            // eighths, which are exact in binary, so the checks can compare with no tolerance.
            for (int s = 0; s < seriesCount; ++s)
                if (!sparse || coin(random) == 0)
                    samples.push_back({index[size_t(s)], std::round(noise(random) * 8) / 8});
            // The store takes no row without a value, so an empty one must not raise rows either:
            // the model's row numbers have to match the store's. The time has moved on all the
            // same.
            if (samples.empty()) continue;
            // The line number differs from the row number, so mixing up the two would show.
            const qint64 line = 1000 + 2 * rows;
            ASSERT_TRUE(store.Add(time, line, samples.data(), int(samples.size())));
            for (const auto& sample : samples)
                model.add(rows, time, line, sample.series, sample.value);
            ++rows;
        }
    }

    // Every column of every series against the plain values: the columns of
    // the grid of `step` that cover [from, from + n * step), and the values
    // on either side.
    void expectColumns(double from, double step, int n) {
        // Columns lie on a grid that starts at time 0, not at from, so the first one may begin
        // earlier: from 10 with step 4 gives first 2 and a left edge of 8.
        const qint64 first = qint64(std::floor(from / step));
        auto edge = [&](int c) { return double(first + c) * step; };
        std::vector<TPlotStore::Column> columns(static_cast<size_t>(n));
        for (int s = 0; s < store.SeriesCount(); ++s) {
            store.Columns(s, step, first, n, columns.data());
            // The neighbours are the last value before the left edge and the first one at or past
            // the right edge; no column holds either of them.
            const TPlotStore::Point before = store.Before(s, edge(0));
            const TPlotStore::Point after = store.AtOrAfter(s, edge(n));
            const auto& values = model.series[size_t(s)];
            std::vector<TPlotStore::Column> expected(static_cast<size_t>(n));
            TPlotStore::Point last, next;
            // The values are in time order, so the last one to overwrite last is the nearest on
            // the left, and next keeps the first it is given.
            for (const auto& v : values) {
                if (v.time < edge(0)) {
                    last = {true, v.time, v.value};
                    continue;
                }
                // A column holds its left edge but not its right one. With edges 8, 12 and 16, a
                // value at 12 belongs to column 1. Reaching n means it lies past the last column.
                int c = 0;
                while (c < n && v.time >= edge(c + 1))
                    ++c;
                if (c == n) {
                    if (!next.valid) next = {true, v.time, v.value};
                    continue;
                }
                auto& e = expected[size_t(c)];
                // The first value of a column sets min, max and first; without that they would be
                // compared with the zeros or leftovers of an empty column.
                if (e.count++ == 0) {
                    e.min = e.max = e.first = v.value;
                    e.firstTime = v.time;
                }
                e.min = std::min(e.min, v.value);
                e.max = std::max(e.max, v.value);
                e.last = v.value;
                e.lastTime = v.time;
            }
            for (int c = 0; c < n; ++c) {
                const auto& got = columns[size_t(c)];
                const auto& e = expected[size_t(c)];
                ASSERT_EQ(got.count, e.count) << "series " << s << " column " << c;
                // Only the count has a meaning in an empty column, so the other fields are not
                // compared.
                if (!e.count) continue;
                EXPECT_EQ(got.min, e.min) << s << " " << c;
                EXPECT_EQ(got.max, e.max) << s << " " << c;
                EXPECT_EQ(got.first, e.first) << s << " " << c;
                EXPECT_EQ(got.last, e.last) << s << " " << c;
                EXPECT_EQ(got.firstTime, e.firstTime) << s << " " << c;
                EXPECT_EQ(got.lastTime, e.lastTime) << s << " " << c;
            }
            EXPECT_EQ(before.valid, last.valid);
            if (last.valid) {
                EXPECT_EQ(before.time, last.time);
                EXPECT_EQ(before.value, last.value);
            }
            EXPECT_EQ(after.valid, next.valid);
            if (next.valid) {
                EXPECT_EQ(after.time, next.time);
                EXPECT_EQ(after.value, next.value);
            }
        }
    }
};

TEST_F(Filled, ColumnsHoldWhatThePlainValuesGive) {
    fill(30000, 3, false); // several pages a series
    // The names s0 to s2 go on from the first fill, while s3 and s4 have no values before this
    // point.
    fill(30000, 5, true);  // sparse: the pages' rows far apart
    const double first = store.FirstTime(), last = store.LastTime(), span = last - first;
    ASSERT_GT(span, 0);
    expectColumns(first, span / 1000, 1000);          // everything
    expectColumns(first - span, span / 7, 21);        // wider than the values
    expectColumns(first + span / 3, span / 1e5, 640); // zoomed in, mid-way
    expectColumns(last - 10, 0.25, 400);              // the newest seconds
    expectColumns(first + span / 2, 1e-9, 3);         // narrower than a value's step
}

TEST_F(Filled, NearestValueAndItsLine) {
    fill(5000, 2, true);
    // Times up to 5 ms outside the values with a reach of 3 ms: some queries can find nothing, and
    // valid must then be false.
    std::uniform_real_distribution<double> at(store.FirstTime() - 5, store.LastTime() + 5);
    for (int i = 0; i < 200; ++i) {
        const double t = at(random);
        for (int s = 0; s < 2; ++s) {
            const TPlotStore::Nearest n = store.NearestTo(s, t, 3);
            double best = INFINITY;
            for (const auto& v : model.series[size_t(s)])
                best = std::min(best, std::abs(v.time - t));
            ASSERT_EQ(n.valid, best <= 3) << t;
            if (!n.valid) continue;
            // Two values can be equally near, one on each side or several at one time, so the
            // distance is compared and not the value itself.
            EXPECT_EQ(std::abs(n.time - t), best);
            // One of the values that near, with its own line.
            bool same = false;
            for (const auto& v : model.series[size_t(s)])
                same = same || (v.time == n.time && v.line == n.line && v.value == n.value);
            EXPECT_TRUE(same) << n.line;
        }
    }
}

TEST_F(Filled, RangeOfAStretch) {
    fill(10000, 2, false);
    // Both ends are cut by 100 ms, so an answer that took in the whole series could be told apart.
    // Values exactly on either end count.
    const double from = store.FirstTime() + 100, to = store.LastTime() - 100;
    double min = 0, max = 0;
    ASSERT_TRUE(store.Range(1, from, to, min, max));
    double emin = INFINITY, emax = -INFINITY;
    for (const auto& v : model.series[1])
        if (v.time >= from && v.time <= to)
            emin = std::min(emin, v.value), emax = std::max(emax, v.value);
    EXPECT_EQ(min, emin);
    EXPECT_EQ(max, emax);
    // A stretch past the last value holds nothing, and the result says so.
    EXPECT_FALSE(store.Range(1, store.LastTime() + 1, store.LastTime() + 2, min, max));
}

class Bounded : public Filled {
protected:
    // Room for a few pages: the oldest rows go early and often.
    Bounded() : Filled(600 * 1024) {}
};

TEST_F(Bounded, TheOldestRowsGoAndTheRestStaysRight) {
    fill(40000, 3, true);
    // The series s2 gets no more values here, so dropping old rows can thin it out while the
    // others grow.
    fill(20000, 2, false);
    EXPECT_LE(store.BytesUsed(), store.Budget());
    EXPECT_GT(store.Dropped(), 0);
    qint64 kept = 0;
    for (const auto& values : model.series)
        kept += qint64(values.size());
    // Points and Dropped count values, not rows, and together they must give all that was ever
    // added. The model is still whole at this point.
    EXPECT_EQ(store.Points() + store.Dropped(), kept);
    // The model drops the same: everything before the store's first row.
    const qint64 firstRow = rows - store.Rows();
    model.keepFrom(firstRow);
    qint64 left = 0;
    for (const auto& values : model.series)
        left += qint64(values.size());
    EXPECT_EQ(store.Points(), left);
    const double span = store.LastTime() - store.FirstTime();
    expectColumns(store.FirstTime() - 1, (span + 2) / 500, 500);
    expectColumns(store.LastTime() - 30, 0.1, 300);
}

TEST(PlotStore, EightSeriesTakeLessThan16BytesAValue) {
    TPlotStore store;
    std::vector<TPlotStore::Sample> samples;
    for (int s = 0; s < 8; ++s)
        samples.push_back({store.SeriesIndex(QByteArray::number(s + 1)), 0});
    for (int row = 0; row < 200000; ++row) {
        for (auto& sample : samples)
            sample.value = row * 0.5 + sample.series;
        store.Add(1.7e12 + row, row, samples.data(), 8);
    }
    EXPECT_EQ(store.Points(), 1'600'000);
    // The limit is tighter than the 16 bytes that a time and a value take as two doubles, which
    // the eight series can meet only by sharing the time of a row.
    EXPECT_LE(double(store.BytesUsed()) / double(store.Points()), 14.0);
}

TEST(PlotStore, WhatItRefuses) {
    TPlotStore store;
    // Indexes are given out in order from 0, so the name "1" has index 0 until Clear.
    for (int s = 0; s < TPlotStore::MaxSeries; ++s)
        ASSERT_EQ(store.SeriesIndex(QByteArray::number(s + 1)), s);
    EXPECT_EQ(store.SeriesIndex("one too many"), -1);
    EXPECT_EQ(store.SeriesIndex("1"), 0); // known names stay known

    // Samples are judged one by one: those of series 0 and 3 are taken, while the unknown index,
    // the NaN and the infinity are refused, and the row still counts.
    const TPlotStore::Sample samples[] = {{0, 1}, {-1, 2}, {1, NAN}, {2, INFINITY}, {3, 4}};
    EXPECT_TRUE(store.Add(5000, 7, samples, 5));
    EXPECT_EQ(store.Points(), 2);
    EXPECT_EQ(store.Refused(), 3);
    const TPlotStore::Sample none[] = {{-1, 1}};
    EXPECT_FALSE(store.Add(6000, 8, none, 1)); // no row without a value
    EXPECT_EQ(store.Rows(), 1);

    // A clock that went back: the row keeps the time order.
    const TPlotStore::Sample later[] = {{0, 9}};
    // Time 1000 is earlier than the last row's 5000, so the row is stored at 5000. Searching by
    // time relies on times that never fall.
    EXPECT_TRUE(store.Add(1000, 9, later, 1));
    EXPECT_EQ(store.LastTime(), 5000);
    EXPECT_EQ(store.NearestTo(0, 5000, 0).value, 1); // the first of the two at 5000
    EXPECT_EQ(store.NearestTo(3, 5000, 0).line, 7);
    // The nearest value is 2 ms away, past the reach of 1.
    EXPECT_FALSE(store.NearestTo(0, 5002, 1).valid);

    store.Clear();
    EXPECT_EQ(store.SeriesCount(), 0);
    EXPECT_EQ(store.Rows(), 0);
    EXPECT_EQ(store.Refused(), 0);
}

// Once memory has run out, the plot grows only when the room kept for the
// user can be kept again; until then it keeps what it has and says why.
TEST(PlotStore, TakesNoMoreOnceMemoryRanOutAndTheRoomKeptCannotBeHeld) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory cannot live within a limited address space";
#endif
    TPlotStore store;
    const int s = store.SeriesIndex("v");
    const TPlotStore::Sample sample[] = {{s, 1}};
    ASSERT_TRUE(store.Add(1000, 1, sample, 1));
    // Holding the reserve and then giving it up puts the process in the state after memory ran
    // out, in which the store must get the reserve back before it grows.
    ASSERT_TRUE(HoldMemoryReserve());
    ReleaseMemoryReserve(); // memory ran out elsewhere
    {
        // The address space may grow by only 16 MiB from here, so that the reserve cannot be held
        // again.
        const SoftLimit memory(RLIMIT_AS, addressSpace() + (rlim_t(16) << 20));
        // Starts at 1 for the value added before the limit, so that it equals Points when Add
        // first refuses.
        int taken = 1;
        while (store.Add(1000 + taken, taken + 1, sample, 1))
            ASSERT_LT(++taken, 1 << 20) << "the store grew into the room kept";
        EXPECT_EQ(store.Points(), taken); // what it had stays
        EXPECT_EQ(store.Failure(),
                  "Out of memory: the plot keeps the values it has and takes no more.");
    }
    ReleaseMemoryReserve();
}

TEST(PlotStore, CsvOfARange) {
    TPlotStore store;
    const int a = store.SeriesIndex("temp");
    // A name with a comma and quotes has to be quoted in the header, with each inner quote
    // doubled.
    const int b = store.SeriesIndex("a,\"b\"");
    const int c = store.SeriesIndex("hidden");
    // Built from local time, and the expected text shows the same clock time, so the result does
    // not depend on the time zone.
    const double t0 = QDateTime(QDate(2024, 12, 14), QTime(14, 3, 27, 42)).toMSecsSinceEpoch();
    auto add = [&](double t, std::vector<TPlotStore::Sample> samples) {
        store.Add(t, -1, samples.data(), int(samples.size()));
    };
    add(t0 - 1, {{a, 1}});
    add(t0, {{a, 21.5}, {b, -0.1}});
    add(t0 + 1000.5, {{b, 1e-300}});
    add(t0 + 1999, {{c, 3}}); // only a series not asked for: no line
    // This row lies exactly on the end of the range, which is included; the row 1 ms later is not.
    // It has two values for temp and the first, 1e21, is written. The other series has none, which
    // leaves the comma at the end of the line.
    add(t0 + 2000, {{a, 1e21}, {a, 2}});
    add(t0 + 2001, {{a, 4}});
    EXPECT_EQ(store.Csv(t0, t0 + 2000, {a, b}), "time,temp,\"a,\"\"b\"\"\"\r\n"
                                                "2024-12-14 14:03:27.042,21.5,-0.1\r\n"
                                                "2024-12-14 14:03:28.042,,1e-300\r\n"
                                                "2024-12-14 14:03:29.042,1e+21,\r\n");
    // A range without rows still gives the header line.
    EXPECT_EQ(store.Csv(t0 + 5000, t0 + 6000, {a}), "time,temp\r\n");
}

} // namespace

/*
 * Keeps timed rows of values for many series in fixed-size pages, and answers searches by time
 * over them. A row's time and line are stored once in the row pages. Each series stores only its
 * own values, each with the number of its row, so a value's time is found through that row. Add
 * appends a row and then drops the oldest row pages while the store is over its budget. Times
 * never fall from one row to the next, and every search here relies on that order to halve its way
 * to a place. Column, range and nearest queries all start from the same lower-bound search, and
 * extremes come from summaries per page and per block.
 */
#include "plot/plot_store.h"

#include "platform/base/memory_reserve.h"

#include <QDateTime>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>

namespace {

// Page size as a power of two, so a row number splits by shift and mask: row 4100 is page 1, slot
// 4.
constexpr int RowShift = 12;
constexpr qint64 PageRows = qint64(1) << RowShift;
constexpr int PageValues = 4096;
constexpr int Block = 64;
constexpr int Blocks = PageValues / Block;
// Marks a row without a usable line. Real line offsets stay below it, and a series page is closed
// before its row offsets could reach it.
constexpr uint32_t NoLine = std::numeric_limits<uint32_t>::max();

// Without a precision, to_chars writes the shortest text that reads back as the same double, and
// with no regard to locale, so the decimal sign cannot clash with the CSV comma. That text is at
// most 24 characters, which the buffer holds.
void appendNumber(QByteArray& out, double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end - text);
}

// A name as a CSV field: quoted when it holds a comma, a quote or a line end.
QByteArray csvField(const QByteArray& name) {
    if (!name.contains(',') && !name.contains('"') && !name.contains('\r') && !name.contains('\n'))
        return name;
    QByteArray quoted = name;
    // Inner quotes are doubled before the outer ones are put on: a"b becomes "a""b".
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

// "yyyy-MM-dd hh:mm:ss.zzz" in local time; the text of the second is made
// once per second, since a range may hold millions of rows.
class TimeText {
public:
    void append(QByteArray& out, double ms) {
        // Floor, not a cast, so times before 1970 round downwards too.
        const auto whole = qint64(std::floor(ms));
        // Integer division truncates towards zero, so negative times are shifted first: -1 ms
        // gives second -1 and, below, 999 milliseconds.
        const qint64 second = whole >= 0 ? whole / 1000 : (whole - 999) / 1000;
        // The empty check covers the first call, when second_ is 0 without any text having been
        // made for it.
        if (second != second_ || text_.isEmpty()) {
            second_ = second;
            text_ =
                QDateTime::fromSecsSinceEpoch(second).toString("yyyy-MM-dd hh:mm:ss.").toLatin1();
        }
        out += text_;
        const int milli = int(whole - second * 1000);
        const char digits[3] = {char('0' + milli / 100), char('0' + milli / 10 % 10),
                                char('0' + milli % 10)};
        out.append(digits, 3);
    }

private:
    qint64 second_ = 0;
    QByteArray text_;
};

} // namespace

// The times and lines of 4096 consecutive rows. Lines are held as 32-bit distances from lineBase,
// the line of the page's first row; when that is negative, no row of the page has a line.
struct TPlotStore::RowPage {
    double time[PageRows];
    qint64 lineBase = -1;
    uint32_t lineOffset[PageRows];
};

// Up to 4096 consecutive values of one series, with the row of each as a distance from rowBase.
// The summaries are kept up as values arrive but are not recomputed when old rows go, so min, max
// and the block figures may still cover slots before begin.
struct TPlotStore::SeriesPage {
    qint64 firstIndex = 0; // the series' index of slot 0
    qint64 rowBase = 0;    // the row of slot 0
    int count = 0;
    int begin = 0; // the slots before it were dropped with their rows
    double min = 0, max = 0;
    double lastTime = 0; // of its last value
    uint32_t rowOffset[PageValues];
    double value[PageValues];
    // Per block of 64 values: the time of its first value, its extremes.
    // A search by time reads these, close together, before the values.
    double blockTime[Blocks];
    double blockMin[Blocks];
    double blockMax[Blocks];
};

// Indices count the values since the series was made and do not shift when old ones are dropped:
// begin moves up instead. An index therefore names the same value for as long as that value is
// kept.
struct TPlotStore::Series {
    QByteArray name;
    std::vector<std::unique_ptr<SeriesPage>> pages;
    qint64 begin = 0, end = 0; // the indices of the values kept
    // Every page but the last is full, so an index finds its page by division.
    bool uniform = true;
};

TPlotStore::TPlotStore(qint64 budgetBytes) : budget_(budgetBytes) {}

TPlotStore::~TPlotStore() = default;

int TPlotStore::SeriesIndex(QByteArrayView name) {
    // Names are compared one by one; a new name takes the next index. Series are removed only by
    // Clear, so an index holds until then. The result is -1 when the table is full or memory runs
    // out.
    for (size_t i = 0; i < series_.size(); ++i)
        if (series_[i]->name == name) return int(i);
    if (int(series_.size()) >= MaxSeries) return -1;
    try {
        auto s = std::make_unique<Series>();
        s->name = name.toByteArray();
        series_.push_back(std::move(s));
    } catch (const std::bad_alloc&) {
        ReleaseMemoryReserve(); // first: the user's next steps need room
        fail();
        return -1;
    }
    return int(series_.size()) - 1;
}

const QByteArray& TPlotStore::SeriesName(int series) const {
    return series_[size_t(series)]->name;
}

void TPlotStore::Clear() {
    rows_.clear();
    series_.clear();
    rowsBegin_ = rowsEnd_ = 0;
    points_ = refused_ = dropped_ = bytes_ = 0;
    // Counted up, not reset, so that columns read under an earlier generation can be told from
    // current ones.
    ++generation_;
    // Lifts the stop that a memory failure put on Add.
    failure_.clear();
}

// A non-empty failure_ makes Add refuse every further row until Clear; what is already stored can
// still be read.
void TPlotStore::fail() {
    failure_ = QStringLiteral("Out of memory: the plot keeps the values it has and takes no more.");
}

// True when at least one sample of the row was stored; a row with none takes no space at all.
bool TPlotStore::Add(double timeMs, qint64 line, const Sample* samples, int count) {
    if (!failure_.isEmpty()) return false;
    try {
        if (!append(timeMs, line, samples, count)) return false;
    } catch (const std::bad_alloc&) {
        ReleaseMemoryReserve(); // first: the user's next steps need room
        fail();
        return false;
    }
    // The newest row page always stays, so a budget smaller than one page's needs is exceeded
    // rather than emptying the store.
    while (bytes_ > budget_ && rows_.size() > 1)
        dropOldest();
    return true;
}

bool TPlotStore::append(double timeMs, qint64 line, const Sample* samples, int count) {
    int taken = 0;
    for (int i = 0; i < count; ++i) {
        if (samples[i].series >= 0 && samples[i].series < SeriesCount() &&
            std::isfinite(samples[i].value))
            ++taken;
        else
            ++refused_;
    }
    if (taken == 0) return false;
    // A time that is not a number or is infinite takes the last row's time, or 0 in an empty
    // store.
    if (!std::isfinite(timeMs)) timeMs = rowsEnd_ > rowsBegin_ ? LastTime() : 0;
    // Keeps the times in order, which all the searches need: after a row at 1000, one that comes
    // with 990 is stored at 1000.
    if (rowsEnd_ > rowsBegin_) timeMs = std::max(timeMs, LastTime());

    // Every page this row needs is made before anything is written, so a
    // refusal leaves the store as it was. Once memory has run out, the room
    // kept for the user stays free: the store grows only when it can be
    // kept again.
    const qint64 row = rowsEnd_;
    auto mayGrow = [] {
        if (!MayGrowStore()) throw std::bad_alloc();
    };
    std::unique_ptr<RowPage> newRows;
    // A row number that is a multiple of 4096 opens a page. Rows are dropped by whole pages, so
    // this stays in step with rowsBegin_.
    if ((row & (PageRows - 1)) == 0) {
        mayGrow();
        newRows = std::make_unique<RowPage>();
        newRows->lineBase = line;
        // With the room reserved here, the push_back further down cannot throw halfway through the
        // row.
        rows_.reserve(rows_.size() + 1);
    }
    // One slot per series, empty where the last page still has room. If a later allocation throws,
    // the pages made so far are freed with this vector.
    std::vector<std::unique_ptr<SeriesPage>> newPages(series_.size());
    for (int i = 0; i < count; ++i) {
        const Sample& sample = samples[i];
        if (sample.series < 0 || sample.series >= SeriesCount() || newPages[size_t(sample.series)])
            continue;
        Series& s = *series_[size_t(sample.series)];
        // Besides a full page, a series silent for so long that the row's distance no longer fits
        // 32 bits needs a new one.
        const bool full = s.pages.empty() || s.pages.back()->count == PageValues ||
                          row - s.pages.back()->rowBase >= qint64(NoLine);
        if (!full) continue;
        mayGrow();
        auto page = std::make_unique<SeriesPage>();
        s.pages.reserve(s.pages.size() + 1);
        // s.end is the index that the next value of the series will get, and row is its row, so
        // slot 0 has row offset 0.
        page->firstIndex = s.end;
        page->rowBase = row;
        newPages[size_t(sample.series)] = std::move(page);
    }

    if (newRows) {
        rows_.push_back(std::move(newRows));
        bytes_ += qint64(sizeof(RowPage));
    }
    RowPage& rows = *rows_.back();
    const int rowSlot = int(row & (PageRows - 1));
    rows.time[rowSlot] = timeMs;
    const qint64 lineOffset = line - rows.lineBase;
    rows.lineOffset[rowSlot] =
        line < 0 || rows.lineBase < 0 || lineOffset < 0 || lineOffset >= qint64(NoLine)
            ? NoLine
            : uint32_t(lineOffset);
    ++rowsEnd_;

    for (int i = 0; i < count; ++i) {
        const Sample& sample = samples[i];
        if (sample.series < 0 || sample.series >= SeriesCount() || !std::isfinite(sample.value))
            continue;
        Series& s = *series_[size_t(sample.series)];
        // Moving the page out leaves this entry null, so the page is attached only once.
        if (auto& page = newPages[size_t(sample.series)]) {
            // The page being closed has free slots, so dividing an index by the page size would
            // now miss; pageIndex searches from here on.
            if (!s.pages.empty() && s.pages.back()->count != PageValues) s.uniform = false;
            s.pages.push_back(std::move(page));
            bytes_ += qint64(sizeof(SeriesPage));
        }
        SeriesPage& p = *s.pages.back();
        const int slot = p.count++;
        const double v = sample.value;
        p.rowOffset[slot] = uint32_t(row - p.rowBase);
        p.value[slot] = v;
        const int block = slot / Block;
        p.lastTime = timeMs;
        // The first value of a block sets its summary, since the page's arrays hold nothing
        // meaningful before that.
        if (slot % Block == 0) {
            p.blockTime[block] = timeMs;
            p.blockMin[block] = p.blockMax[block] = v;
        } else {
            p.blockMin[block] = std::min(p.blockMin[block], v);
            p.blockMax[block] = std::max(p.blockMax[block], v);
        }
        if (slot == 0) {
            p.min = p.max = v;
        } else {
            p.min = std::min(p.min, v);
            p.max = std::max(p.max, v);
        }
        ++s.end;
        ++points_;
    }
    return true;
}

// Drops the oldest row page and, from every series, the values that belong to its rows. It needs
// more than one row page, which the loop in Add sees to.
void TPlotStore::dropOldest() {
    ++generation_;
    rows_.erase(rows_.begin());
    bytes_ -= qint64(sizeof(RowPage));
    // Moves to the next multiple of 4096: 0 becomes 4096, and 4096 becomes 8192.
    rowsBegin_ = (rowsBegin_ | (PageRows - 1)) + 1;
    for (auto& held : series_) {
        Series& s = *held;
        const qint64 keep = s.begin;
        // The values are in row order: the first that stays is found by halving.
        qint64 lo = s.begin, hi = s.end;
        while (lo < hi) {
            const qint64 mid = lo + (hi - lo) / 2;
            // rowOf reads only the series' own pages, so it still works for values whose row page
            // has just been erased.
            if (rowOf(s, mid) < rowsBegin_)
                lo = mid + 1;
            else
                hi = mid;
        }
        dropped_ += lo - keep;
        points_ -= lo - keep;
        s.begin = lo;
        // A series page goes only when its last value is dropped. One that straddles the limit
        // stays whole, and keeps counting in bytes_.
        while (!s.pages.empty() &&
               s.pages.front()->firstIndex + s.pages.front()->count <= s.begin) {
            s.pages.erase(s.pages.begin());
            bytes_ -= qint64(sizeof(SeriesPage));
        }
        // Only the front page can hold dropped slots, as the pages before it are gone.
        if (!s.pages.empty())
            s.pages.front()->begin =
                int(std::max<qint64>(0, s.begin - s.pages.front()->firstIndex));
    }
}

// The row must lie in [rowsBegin_, rowsEnd_). Page numbers count from the oldest page kept: with
// rowsBegin_ at 8192, row 8200 is in rows_[2 - 2], slot 8.
double TPlotStore::rowTime(qint64 row) const {
    return rows_[size_t((row >> RowShift) - (rowsBegin_ >> RowShift))]->time[row & (PageRows - 1)];
}

qint64 TPlotStore::rowLine(qint64 row) const {
    const RowPage& page = *rows_[size_t((row >> RowShift) - (rowsBegin_ >> RowShift))];
    const uint32_t offset = page.lineOffset[row & (PageRows - 1)];
    return offset == NoLine ? -1 : page.lineBase + offset;
}

double TPlotStore::FirstTime() const {
    return rowsEnd_ > rowsBegin_ ? rowTime(rowsBegin_) : 0;
}

double TPlotStore::LastTime() const {
    return rowsEnd_ > rowsBegin_ ? rowTime(rowsEnd_ - 1) : 0;
}

// Needs an index of a kept value. In a uniform series whose front page starts at 4096, index 9000
// gives 4904 / 4096, page 1. Otherwise halving finds the last page that starts at or before the
// index.
size_t TPlotStore::pageIndex(const Series& s, qint64 index) const {
    if (s.uniform) return size_t((index - s.pages.front()->firstIndex) / PageValues);
    size_t lo = 0, hi = s.pages.size();
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (s.pages[mid]->firstIndex <= index)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

const TPlotStore::SeriesPage& TPlotStore::pageOf(const Series& s, qint64 index, int& slot) const {
    const SeriesPage& page = *s.pages[pageIndex(s, index)];
    slot = int(index - page.firstIndex);
    return page;
}

qint64 TPlotStore::rowOf(const Series& s, qint64 index) const {
    int slot;
    const SeriesPage& page = pageOf(s, index, slot);
    return page.rowBase + page.rowOffset[slot];
}

double TPlotStore::valueOf(const Series& s, qint64 index) const {
    int slot;
    return pageOf(s, index, slot).value[slot];
}

// The index of the first kept value at or after the time, or s.end when there is none, which
// covers an empty series too.
qint64 TPlotStore::lowerBound(const Series& s, double at) const {
    return lowerBoundFrom(s, s.begin, at);
}

// As lowerBound, but the result is never before `from`, which must not be below s.begin: the rows
// of earlier values are gone and their times cannot be read.
qint64 TPlotStore::lowerBoundFrom(const Series& s, qint64 from, double at) const {
    // Three steps, each over memory that lies close together: the pages by
    // their last time, galloping from where the search starts (a column
    // usually ends near where the one before did); the page's blocks by
    // their first time; the values of one block.
    if (from >= s.end) return s.end;
    size_t p = pageIndex(s, from);
    int slot = int(from - s.pages[p]->firstIndex);
    if (s.pages[p]->lastTime < at) {
        size_t lo = p, step = 1, hi;
        // Looks 1, 3, 7, 15 pages ahead, and so on, until a page ends at or after the time; the
        // halving below then narrows the last gap.
        for (;;) { // lastTime(lo) < at
            hi = lo + step;
            if (hi >= s.pages.size()) {
                hi = s.pages.size();
                break;
            }
            if (s.pages[hi]->lastTime >= at) break;
            lo = hi;
            step *= 2;
        }
        while (hi - lo > 1) {
            const size_t mid = lo + (hi - lo) / 2;
            if (s.pages[mid]->lastTime < at)
                lo = mid;
            else
                hi = mid;
        }
        // Even the last page ends before the time.
        if (hi == s.pages.size()) return s.end;
        p = hi;
        slot = s.pages[p]->begin;
    }
    const SeriesPage& page = *s.pages[p];
    // The first block from the start's on that begins at or after `at`; the
    // value sought is the first of it, or in the block before it.
    const int firstBlock = slot / Block;
    const int blocks = (page.count + Block - 1) / Block;
    // The comparison counts a block that starts exactly at the time as "after", because values of
    // the same time may already end the block before. With blocks starting at 0, 640 and 1280,
    // time 700 gives after = 2, so slots 64 to 127 are searched.
    const int after = int(std::upper_bound(page.blockTime + firstBlock + 1, page.blockTime + blocks,
                                           at, [](double t, double first) { return t <= first; }) -
                          page.blockTime);
    // Not before slot, so neither values ahead of the start nor dropped ones are looked at.
    int lo = std::max(slot, (after - 1) * Block);
    int hi = std::min(page.count, after * Block);
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (rowTime(page.rowBase + page.rowOffset[mid]) < at)
            lo = mid + 1;
        else
            hi = mid;
    }
    return page.firstIndex + lo;
}

// Widens min and max by the values in [from, to), page by page. The caller sets both to a value of
// the range first, since they are only ever widened here.
void TPlotStore::extremes(const Series& s, qint64 from, qint64 to, double& min, double& max) const {
    while (from < to) {
        int slot;
        const SeriesPage& page = pageOf(s, from, slot);
        const int end = int(std::min<qint64>(page.count, slot + (to - from)));
        if (slot == 0 && page.begin == 0 && end == page.count) {
            min = std::min(min, page.min);
            max = std::max(max, page.max);
        } else {
            // Slots 70 to 299 of a full page: 70 to 127 are read one by one, blocks 2 and 3 come
            // from their summaries, and 256 to 299 are read one by one. A block entered midway
            // never uses its summary, which may include values outside the range.
            int i = slot;
            for (; i < end && i % Block != 0; ++i) {
                min = std::min(min, page.value[i]);
                max = std::max(max, page.value[i]);
            }
            // Whole blocks from their summaries; the last block of a page
            // is whole when the range takes it to the page's last value.
            while (i < end && std::min(i + Block, page.count) <= end) {
                min = std::min(min, page.blockMin[i / Block]);
                max = std::max(max, page.blockMax[i / Block]);
                i = std::min(i + Block, page.count);
            }
            for (; i < end; ++i) {
                min = std::min(min, page.value[i]);
                max = std::max(max, page.value[i]);
            }
        }
        from += end - slot;
    }
}

void TPlotStore::Columns(int series, double step, qint64 first, int n, Column* out) const {
    // Columns without values keep this default, so out needs room for n entries and no clearing
    // beforehand.
    std::fill(out, out + std::max(0, n), Column());
    if (series < 0 || series >= SeriesCount()) return;
    const Series& s = *series_[size_t(series)];
    if (s.begin == s.end) return;
    qint64 i = lowerBound(s, double(first) * step);
    for (int c = 0; c < n && i < s.end; ++c) {
        // Each edge is a whole number times the step, not a running sum, so a column has the same
        // edges whichever column the call starts at. With step 10 and first 3, column 0 covers
        // [30, 40).
        const qint64 j = lowerBoundFrom(s, i, double(first + c + 1) * step);
        // An empty column; i stays, as its value belongs to a later one.
        if (j == i) continue;
        Column& col = out[c];
        col.count = j - i;
        col.first = valueOf(s, i);
        col.last = valueOf(s, j - 1);
        col.firstTime = timeOf(s, i);
        col.lastTime = timeOf(s, j - 1);
        col.min = col.max = col.first;
        extremes(s, i, j, col.min, col.max);
        i = j;
    }
}

// The last value strictly before the time; one exactly at it is what AtOrAfter gives.
TPlotStore::Point TPlotStore::Before(int series, double time) const {
    if (series < 0 || series >= SeriesCount()) return Point();
    const Series& s = *series_[size_t(series)];
    const qint64 i = lowerBound(s, time);
    if (i <= s.begin) return Point();
    return {true, timeOf(s, i - 1), valueOf(s, i - 1)};
}

TPlotStore::Point TPlotStore::AtOrAfter(int series, double time) const {
    if (series < 0 || series >= SeriesCount()) return Point();
    const Series& s = *series_[size_t(series)];
    const qint64 i = lowerBound(s, time);
    if (i >= s.end) return Point();
    return {true, timeOf(s, i), valueOf(s, i)};
}

TPlotStore::Nearest TPlotStore::NearestTo(int series, double at, double reach) const {
    Nearest n;
    if (series < 0 || series >= SeriesCount()) return n;
    const Series& s = *series_[size_t(series)];
    if (s.begin == s.end) return n;
    const qint64 i = lowerBound(s, at);
    qint64 best = -1;
    double distance = reach;
    // Only the neighbours on either side of the time can be nearest. Because of the <=, a value
    // exactly at reach counts and a tie goes to the later one: for values at 90 and 110, time 100
    // and reach 15 give 110.
    for (qint64 k : {i - 1, i}) {
        if (k < s.begin || k >= s.end) continue;
        const double d = std::abs(timeOf(s, k) - at);
        if (d <= distance) {
            distance = d;
            best = k;
        }
    }
    if (best < 0) return n;
    const qint64 row = rowOf(s, best);
    return {true, rowTime(row), valueOf(s, best), rowLine(row)};
}

bool TPlotStore::Range(int series, double from, double to, double& min, double& max) const {
    if (series < 0 || series >= SeriesCount()) return false;
    const Series& s = *series_[size_t(series)];
    const qint64 i = lowerBound(s, from);
    // Both ends of the range count. The search finds the first value at or after a time, so it is
    // given the next double above `to` to take in values exactly at it.
    const qint64 j = lowerBound(s, std::nextafter(to, std::numeric_limits<double>::infinity()));
    // Nothing in range: min and max are left as the caller had them.
    if (j <= i) return false;
    min = max = valueOf(s, i);
    extremes(s, i, j, min, max);
    return true;
}

// Hands out the header first, then one piece per row that has a value in a chosen series. The
// pieces are views of a buffer used again for the next row, so write must use or copy them before
// it returns. Unknown series numbers get no column.
void TPlotStore::WriteCsv(double from, double to, const std::vector<int>& series,
                          const std::function<void(QByteArrayView)>& write) const {
    QByteArray line = "time";
    std::vector<const Series*> columns;
    std::vector<qint64> cursor;
    for (int i : series) {
        if (i < 0 || i >= SeriesCount()) continue;
        const Series& s = *series_[size_t(i)];
        line += ',' + csvField(s.name);
        columns.push_back(&s);
        // One cursor per column, moving only forward, so the whole export walks each series once
        // instead of searching it for every row.
        cursor.push_back(lowerBound(s, from));
    }
    line += "\r\n";
    write(line);
    // The rows are in time order: those in range are found by halving.
    auto firstRowFrom = [this](double at) {
        qint64 lo = rowsBegin_, hi = rowsEnd_;
        while (lo < hi) {
            const qint64 mid = lo + (hi - lo) / 2;
            if (rowTime(mid) < at)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    const qint64 end = firstRowFrom(std::nextafter(to, std::numeric_limits<double>::infinity()));
    TimeText time;
    QByteArray values;
    for (qint64 row = firstRowFrom(from); row < end; ++row) {
        values.resize(0);
        bool any = false;
        for (size_t c = 0; c < columns.size(); ++c) {
            values += ',';
            const Series& s = *columns[c];
            qint64& k = cursor[c];
            // Passes values of earlier rows; the cursor then stands at this row's value or a later
            // one, and in the latter case the field stays empty.
            while (k < s.end && rowOf(s, k) < row)
                ++k;
            if (k < s.end && rowOf(s, k) == row) {
                appendNumber(values, valueOf(s, k));
                any = true;
            }
        }
        // The row holds values of other series only.
        if (!any) continue;
        line.resize(0);
        time.append(line, rowTime(row));
        line += values;
        line += "\r\n";
        write(line);
    }
}

// Gathers the whole text in memory; WriteCsv gives the same text piece by piece.
QByteArray TPlotStore::Csv(double from, double to, const std::vector<int>& series) const {
    QByteArray out;
    WriteCsv(from, to, series, [&out](QByteArrayView piece) { out += piece; });
    return out;
}

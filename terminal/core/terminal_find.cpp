#include "terminal/core/terminal_find.h"

#include "terminal/core/terminal_lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

using Table = std::array<unsigned char, 256>;

Table identity() {
    Table t{};
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = static_cast<unsigned char>(i);
    return t;
}

// Upper-case letters of Windows-1252 to their lower-case partners.
Table lowerCase() {
    Table t = identity();
    for (int c = 'A'; c <= 'Z'; ++c)
        t[size_t(c)] = static_cast<unsigned char>(c + 32);
    for (int c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7) t[size_t(c)] = static_cast<unsigned char>(c + 32);
    t[0x8A] = 0x9A; // S with caron
    t[0x8C] = 0x9C; // OE
    t[0x8E] = 0x9E; // Z with caron
    t[0x9F] = 0xFF; // Y with diaeresis
    return t;
}

const Table& foldTable(bool matchCase) {
    static const Table same = identity();
    static const Table lower = lowerCase();
    return matchCase ? same : lower;
}

const unsigned char* bytes(QByteArrayView text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

} // namespace

TFindPattern::TFindPattern(const QByteArray& text, bool matchCase)
    : text_(text), needle_(text), matchCase_(matchCase), fold_(foldTable(matchCase).data()) {
    for (char& c : needle_)
        c = char(fold_[static_cast<unsigned char>(c)]);
    if (needle_.isEmpty()) return;
    // Each folded value stands for itself and at most one other byte.
    auto forms = [this](unsigned char folded) {
        std::array<unsigned char, 2> f{folded, folded};
        for (int b = 0; b < 256; ++b)
            if (fold_[b] == folded && b != folded) f[1] = static_cast<unsigned char>(b);
        return f;
    };
    first_ = forms(static_cast<unsigned char>(needle_.front()));
    last_ = forms(static_cast<unsigned char>(needle_.back()));
}

bool TFindPattern::matchesAt(const unsigned char* at) const {
    const unsigned char* p = bytes(needle_);
    for (qsizetype k = needle_.size() - 1; k >= 0; --k)
        if (fold_[at[k]] != p[k]) return false;
    return true;
}

namespace {

// Sixteen bytes side by side (the compiler's vector extension: SSE2 on x86,
// NEON on ARM, plain code elsewhere).
using Bytes16 = unsigned char __attribute__((vector_size(16)));

Bytes16 load(const unsigned char* p) {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

Bytes16 splat(unsigned char c) {
    Bytes16 v;
    std::memset(&v, c, sizeof v);
    return v;
}

} // namespace

qsizetype TFindPattern::firstOfSixteen(const unsigned char* t, qsizetype at) const {
    const Bytes16 head = load(t + at);
    const Bytes16 tail = load(t + at + needle_.size() - 1);
    const auto hits = ((head == splat(first_[0])) | (head == splat(first_[1]))) &
                      ((tail == splat(last_[0])) | (tail == splat(last_[1])));
    uint64_t lanes[2];
    std::memcpy(lanes, &hits, sizeof lanes);
    for (int half = 0; half < 2; ++half)
        for (uint64_t m = lanes[half]; m; m &= m - 1) {
            const qsizetype i = at + 8 * half + __builtin_ctzll(m) / 8;
            if (matchesAt(t + i)) return i;
        }
    return -1;
}

qsizetype TFindPattern::IndexIn(QByteArrayView text, qsizetype from) const {
    const qsizetype m = needle_.size();
    from = std::max<qsizetype>(from, 0);
    const qsizetype lastStart = text.size() - m; // the last place a match can start
    if (m == 0 || from > lastStart) return -1;
    const unsigned char* t = bytes(text);
    qsizetype i = from;
    for (; i + 15 <= lastStart; i += 16)
        if (const qsizetype at = firstOfSixteen(t, i); at >= 0) return at;
    // The last few places: sixteen that end at the last one, when the text
    // is long enough (the places before `i` in them hold no match), else
    // one at a time.
    if (i > lastStart) return -1;
    if (lastStart - 15 >= from) return firstOfSixteen(t, lastStart - 15);
    for (; i <= lastStart; ++i)
        if (matchesAt(t + i)) return i;
    return -1;
}

qsizetype TFindPattern::LastIndexIn(QByteArrayView text, qsizetype before) const {
    qsizetype found = -1;
    for (qsizetype at = IndexIn(text, 0); at >= 0 && at < before; at = IndexIn(text, at + 1))
        found = at;
    return found;
}

namespace {

// How many bytes of lines a search looks at between two looks at the clock.
constexpr qsizetype CheckEvery = 64 * 1024;
// A line costs this much beside its bytes (empty lines are not free).
constexpr qsizetype LineCost = 16;

} // namespace

TFindSearch::TFindSearch(TFindPattern pattern, TFindDirection direction, qsizetype line,
                         qsizetype column)
    : pattern_(std::move(pattern)), direction_(direction), line_(line), column_(column) {}

bool TFindSearch::SameAs(const TFindSearch& other) const {
    return pattern_.Text() == other.pattern_.Text() &&
           pattern_.MatchCase() == other.pattern_.MatchCase() && direction_ == other.direction_ &&
           line_ == other.line_ && column_ == other.column_;
}

void TFindSearch::finish(TFindMatch match) {
    done_ = true;
    result_ = {match, match.IsValid() && wrapped_};
}

bool TFindSearch::Run(const TTerminalLines& lines, QDeadlineTimer deadline) {
    if (done_) return true;
    if (!started_) {
        started_ = true;
        const qsizetype count = lines.Count();
        if (pattern_.IsEmpty() || count == 0) {
            finish();
            return true;
        }
        line_ = std::clamp<qsizetype>(line_, 0, count - 1);
        next_ = line_;
    }
    qsizetype looked = 0;
    while (!step(lines, looked)) {
        if (looked >= CheckEvery) {
            if (deadline.hasExpired()) return false;
            looked = 0;
        }
    }
    return true;
}

bool TFindSearch::step(const TTerminalLines& lines, qsizetype& looked) {
    const qsizetype count = lines.Count();
    const bool first = !wrapped_ && next_ == line_;
    if (direction_ == TFindDirection::Forward) {
        if (!wrapped_ && next_ >= count) { // round: from the first line to the start line
            wrapped_ = true;
            next_ = 0;
        }
        if (wrapped_ && (next_ > line_ || next_ >= count)) {
            finish();
            return true;
        }
        const QByteArrayView text = lines.View(next_);
        looked += LineCost + text.size();
        const qsizetype at = pattern_.IndexIn(text, first ? column_ : 0);
        if (at >= 0) {
            finish({next_, at, pattern_.Size()});
            return true;
        }
        ++next_;
        return false;
    }
    if (!wrapped_ && next_ < 0) { // round: from the last line down to the start line
        wrapped_ = true;
        next_ = count - 1;
    }
    if (next_ >= count || (wrapped_ && next_ < line_)) {
        finish();
        return true;
    }
    const QByteArrayView text = lines.View(next_);
    looked += LineCost + text.size();
    const qsizetype at = pattern_.LastIndexIn(text, first ? column_ : text.size());
    if (at >= 0) {
        finish({next_, at, pattern_.Size()});
        return true;
    }
    --next_;
    return false;
}

TFindResult FindForward(const TTerminalLines& lines, const TFindPattern& pattern, qsizetype line,
                        qsizetype column) {
    TFindSearch search(pattern, TFindDirection::Forward, line, column);
    search.Run(lines, QDeadlineTimer::Forever);
    return search.Result();
}

TFindResult FindBackward(const TTerminalLines& lines, const TFindPattern& pattern, qsizetype line,
                         qsizetype column) {
    TFindSearch search(pattern, TFindDirection::Backward, line, column);
    search.Run(lines, QDeadlineTimer::Forever);
    return search.Result();
}

#include "terminal/terminal_find.h"

#include "terminal/terminal_lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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

TFindResult FindForward(const TTerminalLines& lines, const TFindPattern& pattern, qsizetype line,
                        qsizetype column) {
    const qsizetype count = lines.Count();
    if (pattern.IsEmpty() || count == 0) return {};
    line = std::clamp<qsizetype>(line, 0, count - 1);
    // From the start on, then round: the start line again, from its beginning
    // (a match at or after `column` there would have been found first).
    for (qsizetype step = 0; step <= count; ++step) {
        const qsizetype i = (line + step) % count;
        const qsizetype at = pattern.IndexIn(lines.View(i), step == 0 ? column : 0);
        if (at >= 0) return {{i, at, pattern.Size()}, step > 0 && i <= line};
    }
    return {};
}

TFindResult FindBackward(const TTerminalLines& lines, const TFindPattern& pattern, qsizetype line,
                         qsizetype column) {
    const qsizetype count = lines.Count();
    if (pattern.IsEmpty() || count == 0) return {};
    line = std::clamp<qsizetype>(line, 0, count - 1);
    for (qsizetype step = 0; step <= count; ++step) {
        const qsizetype i = ((line - step) % count + count) % count;
        const QByteArrayView text = lines.View(i);
        const qsizetype at = pattern.LastIndexIn(text, step == 0 ? column : text.size());
        if (at >= 0) return {{i, at, pattern.Size()}, step > 0 && i >= line};
    }
    return {};
}

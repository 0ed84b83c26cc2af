/*
 * Edits and reads a line's colour runs. Set and Paint skip a run that looks like the one before
 * it, so neighbours differ. At relies on rising columns to stop early, and Paint uses At to
 * restore the look behind its range.
 */
#include "terminal/core/text_attr.h"

void TAttrRuns::Set(qsizetype column, const TTextAttr& attr) {
    const auto at = uint32_t(column);
    while (!runs_.empty() && runs_.back().column > at)
        runs_.pop_back();
    if (!runs_.empty() && runs_.back().column == at) runs_.pop_back(); // nothing shown in it
    // With {0: red, 5: blue}, Set(5, red) pops blue, finds red still in force and adds nothing.
    if (Last() == attr) return;
    runs_.push_back({at, attr});
}

void TAttrRuns::Shift(qsizetype n) {
    for (TAttrRun& r : runs_)
        r.column += uint32_t(n);
}

void TAttrRuns::Trim(qsizetype length) {
    while (!runs_.empty() && runs_.back().column >= uint64_t(length))
        runs_.pop_back();
}

TTextAttr TAttrRuns::At(qsizetype column) const {
    TTextAttr attr;
    for (const TAttrRun& r : runs_) {
        if (r.column > uint64_t(column)) break;
        attr = r.attr;
    }
    return attr;
}

void TAttrRuns::Paint(qsizetype from, qsizetype to, const TTextAttr& attr) {
    if (from >= to) return;
    const TTextAttr after = At(to);
    std::vector<TAttrRun> runs;
    runs.reserve(runs_.size() + 2);
    auto add = [&runs](uint32_t column, const TTextAttr& a) {
        const TTextAttr before = runs.empty() ? TTextAttr() : runs.back().attr;
        if (before != a) runs.push_back({column, a});
    };
    for (const TAttrRun& r : runs_)
        if (r.column < uint64_t(from)) add(r.column, r.attr);
    add(uint32_t(from), attr);
    // Stands in for a run exactly at `to`, hence the strict > below: blue on [2, 4) over {0: red}
    // gives 0 red, 2 blue, 4 red.
    add(uint32_t(to), after);
    for (const TAttrRun& r : runs_)
        if (r.column > uint64_t(to)) add(r.column, r.attr);
    runs_ = std::move(runs);
}

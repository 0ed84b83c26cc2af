#include "terminal/core/text_attr.h"

void TAttrRuns::Set(qsizetype column, const TTextAttr& attr) {
    const auto at = uint32_t(column);
    while (!runs_.empty() && runs_.back().column > at)
        runs_.pop_back();
    if (!runs_.empty() && runs_.back().column == at) runs_.pop_back(); // nothing shown in it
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

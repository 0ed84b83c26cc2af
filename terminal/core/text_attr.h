#pragma once
// How a stretch of a line looks: its colours and styles, as SGR escape
// sequences and highlight rules set them. A line keeps them as runs: each
// run says from which column on the text looks how, until the next run; the
// text before the first run looks as by default. So a line costs one run per
// change of colour, never anything per character, and a line without colour
// costs nothing at all.

#include <QtGlobal>
#include <cstdint>
#include <vector>

// A colour: the default (the view's own), one of the 256 indexed colours
// (0-15 the basic and bright ones, 16-231 a 6x6x6 cube, 232-255 greys), or
// any 24-bit one.
namespace TColour {
constexpr uint32_t Default = 0;
constexpr uint32_t IndexedTag = 1u << 24;
constexpr uint32_t RgbTag = 2u << 24;
constexpr uint32_t Indexed(int n) {
    return IndexedTag | uint32_t(n & 0xFF);
}
constexpr uint32_t Rgb(int r, int g, int b) {
    return RgbTag | uint32_t(r & 0xFF) << 16 | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF);
}
constexpr bool IsIndexed(uint32_t c) {
    return (c & 0xFF000000u) == IndexedTag;
}
constexpr bool IsRgb(uint32_t c) {
    return (c & 0xFF000000u) == RgbTag;
}
} // namespace TColour

struct TTextAttr {
    enum Flag : uint8_t { Bold = 1, Faint = 2, Italic = 4, Underline = 8, Inverse = 16 };

    uint32_t fg = TColour::Default;
    uint32_t bg = TColour::Default;
    uint8_t flags = 0;

    bool IsDefault() const { return fg == TColour::Default && bg == TColour::Default && !flags; }
    bool Has(Flag f) const { return flags & f; }
    bool operator==(const TTextAttr&) const = default;
};

// From `column` on the text looks as `attr` says.
struct TAttrRun {
    uint32_t column = 0;
    TTextAttr attr;
    bool operator==(const TAttrRun&) const = default;
};

// A line's runs: columns strictly rising; no two neighbours alike.
class TAttrRuns {
public:
    const std::vector<TAttrRun>& Runs() const { return runs_; }
    bool IsEmpty() const { return runs_.empty(); }
    void Clear() { runs_.clear(); }

    // What the text from `column` on looks like, the columns before it
    // staying as they are. Columns may only rise from call to call.
    void Set(qsizetype column, const TTextAttr& attr);
    // What the last run says (the default without runs).
    TTextAttr Last() const { return runs_.empty() ? TTextAttr() : runs_.back().attr; }
    // Every run moved right by n columns (a stamp put in front of the text).
    void Shift(qsizetype n);
    // Runs at or past `length` say nothing about the text and go.
    void Trim(qsizetype length);
    // What the columns [from, to) look like, written over: the columns
    // before and from `to` on stay as they were.
    void Paint(qsizetype from, qsizetype to, const TTextAttr& attr);
    // What column `column` looks like.
    TTextAttr At(qsizetype column) const;

private:
    std::vector<TAttrRun> runs_;
};

#pragma once
// TerminalGlyphs: how the terminal view draws each of the 256 byte values in
// one font. Every byte gets its glyph and advance once, when the font is set;
// laying out a line is then one table look-up per byte, whatever the line
// holds, and needs no text shaping.
//
// A byte is one character: bytes below 32 and 127 show as a middle dot (the
// caller gives it its own colour), every other byte as its Latin-1
// character, each in a cell of its own. Each byte is drawn as the font draws
// that character alone (no kerning or ligatures between bytes), so the
// column under the mouse, the selection and the painted text always agree.

#include <QByteArrayView>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <array>
#include <vector>

class QPainter;
class QPaintDevice;

class TerminalGlyphs {
public:
    // Lays out every byte value in `font` as it would be drawn on `device`.
    TerminalGlyphs(const QFont& font, QPaintDevice* device);

    static bool isControl(unsigned char b) { return b < 32 || b == 127; }

    // Every byte as wide as every other: columns sit on a grid.
    bool fixedPitch() const { return fixedPitch_; }
    // The advance of the widest byte: no line is wider than this per byte.
    qreal widest() const { return widest_; }

    // The left edge of `column` (clamped to the line's length).
    qreal xOfColumn(QByteArrayView line, qsizetype column) const;
    // The column (0 to the line's length) whose left edge is nearest to x.
    qsizetype columnAt(QByteArrayView line, qreal x) const;

    // Glyphs of many lines, collected to be drawn in a few runs.
    struct Runs {
        std::vector<QList<quint32>> glyphs; // per font, text then control
        std::vector<QList<QPointF>> positions;
    };
    // Adds the bytes of `line` whose cells meet [from, to) (in line
    // coordinates), the line's left edge at origin.x() and its baseline at
    // origin.y().
    void layOut(QByteArrayView line, QPointF origin, qreal from, qreal to, Runs& runs) const;
    // Draws and empties the runs: text bytes in `text`, control dots in
    // `control`.
    void draw(QPainter& painter, Runs& runs, const QColor& text, const QColor& control) const;

private:
    struct Glyph {
        quint32 index = 0;
        QPointF offset;     // from the cell's left edge on the baseline
        qsizetype run = -1; // which of Runs' lists; -1: nothing to draw
    };

    std::array<Glyph, 256> glyphs_;
    std::array<qreal, 256> advances_{};
    std::vector<QRawFont> fonts_;
    bool fixedPitch_ = true;
    qreal widest_ = 0;
    bool underline_, overline_, strikeOut_;
};

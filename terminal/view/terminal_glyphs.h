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
// Coloured and styled text (runs of a line) is drawn the same way: bold and
// italic bytes come from the bold and italic forms of the font, each made
// once when first needed, and sit in the cells of the regular font.

#include "terminal/core/terminal_lines.h"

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
class TerminalPalette;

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

    // Where the rows of a line begin when it wraps at `width`: every row
    // holds at least one byte, and as many as fit.
    qsizetype rowCount(QByteArrayView line, qreal width) const;
    void rowStarts(QByteArrayView line, qreal width, std::vector<qsizetype>& starts) const;

    // Glyphs of many lines, collected to be drawn in a few runs.
    struct Runs {
        std::vector<QList<quint32>> glyphs; // per font, text then control
        std::vector<QList<QPointF>> positions;
        // Text in colours and styles of its own: one list each.
        struct Styled {
            qsizetype font = 0;
            QRgb colour = 0;
            bool underline = false;
            QList<quint32> glyphs;
            QList<QPointF> positions;
        };
        std::vector<Styled> styled;
    };
    // Adds the bytes of `line` whose cells meet [from, to) (in line
    // coordinates), the line's left edge at origin.x() and its baseline at
    // origin.y().
    void layOut(QByteArrayView line, QPointF origin, qreal from, qreal to, Runs& runs) const;
    // The same for a line with runs of colour and style; control dots keep
    // their own colour.
    void layOut(QByteArrayView line, const TLineRuns& styles, const TerminalPalette& palette,
                QPointF origin, qreal from, qreal to, Runs& runs) const;
    // Draws and empties the runs: text bytes in `text`, control dots in
    // `control`, styled text in its own colours.
    void draw(QPainter& painter, Runs& runs, const QColor& text, const QColor& control) const;

private:
    struct Glyph {
        quint32 index = 0;
        QPointF offset;      // from the cell's left edge on the baseline
        qsizetype font = -1; // in fonts_; -1: nothing to draw
        bool control = false;
        qsizetype run() const { return 2 * font + (control ? 1 : 0); } // in Runs' lists
    };
    enum Face { Regular, Bold, Italic, BoldItalic };
    using Faces = std::array<Glyph, 256>;

    // The glyphs of `font`; the advances too, for the regular face.
    void makeFace(const QFont& font, Faces& glyphs, std::array<qreal, 256>* advances) const;
    const Faces& face(int f) const;

    QFont font_;
    QPaintDevice* device_;
    mutable std::array<Faces, 4> faces_;
    mutable std::array<bool, 4> made_{};
    std::array<qreal, 256> advances_{};
    mutable std::vector<QRawFont> fonts_;
    bool fixedPitch_ = true;
    qreal widest_ = 0;
    bool underline_, overline_, strikeOut_;
};

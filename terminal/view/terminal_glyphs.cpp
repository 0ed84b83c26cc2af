/*
 * Builds a table of glyphs and advances for the 256 byte values, then uses it to measure, wrap and
 * paint lines. The constructor fills the regular face and the advances; face() adds bold and
 * italic forms on demand, and all faces share the font list fonts_. Painting has two steps:
 * layOut() appends the visible glyphs of one line after another to a Runs, and draw() paints and
 * empties it. Glyphs refer to fonts by their index in fonts_, so a Runs must be drawn by the
 * object that filled it.
 */
#include "terminal/view/terminal_glyphs.h"

#include "terminal/view/terminal_palette.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

const QChar ControlMark(0x00B7);

QChar displayChar(unsigned char b) {
    return TerminalGlyphs::isControl(b) ? ControlMark : QChar(b);
}

// Advances closer than this are the same: they come from 26.6 fixed point.
constexpr qreal SameAdvance = 1.0 / 128;

} // namespace

// Only the regular face supplies advances, which is why bold and italic bytes keep to the same
// cells. One byte whose advance differs from that of byte 0 by more than SameAdvance turns off the
// grid arithmetic for the whole font.
TerminalGlyphs::TerminalGlyphs(const QFont& font, QPaintDevice* device)
    : font_(font), device_(device), underline_(font.underline()), overline_(font.overline()),
      strikeOut_(font.strikeOut()) {
    makeFace(font, faces_[Regular], &advances_);
    made_[Regular] = true;
    widest_ = *std::max_element(advances_.begin(), advances_.end());
    for (qreal a : advances_)
        if (std::abs(a - advances_[0]) > SameAdvance) fixedPitch_ = false;
}

void TerminalGlyphs::makeFace(const QFont& font, Faces& glyphs,
                              std::array<qreal, 256>* advances) const {
    // Each character is laid out alone by Qt's own text engine, so a
    // character the font lacks comes from the same fallback font that
    // drawing it as text would use.
    const QFontMetricsF metrics(font, device_);
    for (int b = 0; b < 256; ++b) {
        QTextLayout layout(QString(displayChar(uchar(b))), font, device_);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        if (advances) {
            // The cursor's step, not the ink, which may overhang it. Text hides
            // the soft hyphen; here it is a byte like any other and takes its
            // glyph's width.
            const qreal advance = line.cursorToX(1) - line.cursorToX(0);
            (*advances)[size_t(b)] = advance > 0 ? advance : metrics.horizontalAdvance(QChar(b));
        }
        const QList<QGlyphRun> runs = layout.glyphRuns();
        // A byte without a glyph keeps font -1 and is not drawn, but its advance is already
        // stored, so it still takes up its cell.
        if (runs.isEmpty() || runs.front().glyphIndexes().isEmpty()) continue;
        const QGlyphRun& run = runs.front();
        // Fonts are found by comparison and added just once, so bytes that fall back to the same
        // font share an index and can be drawn in one run.
        qsizetype font = 0;
        while (font < qsizetype(fonts_.size()) && fonts_[size_t(font)] != run.rawFont())
            ++font;
        if (font == qsizetype(fonts_.size())) fonts_.push_back(run.rawFont());
        Glyph& g = glyphs[size_t(b)];
        g.index = run.glyphIndexes().front();
        // The layout measures y from the top of its line. Taking off the ascent makes the offset
        // relative to the baseline, which is what layOut() gets as its origin.
        g.offset = run.positions().front() - QPointF(0, line.ascent());
        g.font = font;
        g.control = isControl(uchar(b));
    }
}

// Making a face can add to fonts_, even though the method is const. Entries are only appended, so
// font indexes already held in glyphs or runs stay valid.
const TerminalGlyphs::Faces& TerminalGlyphs::face(int f) const {
    if (!made_[size_t(f)]) {
        QFont font = font_;
        font.setBold(f == Bold || f == BoldItalic);
        font.setItalic(f == Italic || f == BoldItalic);
        makeFace(font, faces_[size_t(f)], nullptr);
        made_[size_t(f)] = true;
    }
    return faces_[size_t(f)];
}

qreal TerminalGlyphs::xOfColumn(QByteArrayView line, qsizetype column) const {
    column = std::clamp<qsizetype>(column, 0, line.size());
    if (fixedPitch_) return column * advances_[0];
    qreal x = 0;
    for (qsizetype i = 0; i < column; ++i)
        x += advances_[uchar(line[i])];
    return x;
}

// The halfway point of a cell belongs to the next column. With advances of 8, x = 11 gives column
// 1 and x = 12 gives column 2, by the grid formula and by the loop alike. An x left of the line
// gives 0, and one past its end gives the line's length.
qsizetype TerminalGlyphs::columnAt(QByteArrayView line, qreal x) const {
    if (fixedPitch_)
        return std::clamp<qsizetype>(qsizetype(std::floor(x / advances_[0] + 0.5)), 0, line.size());
    qreal left = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const qreal advance = advances_[uchar(line[i])];
        if (x < left + advance / 2) return i;
        left += advance;
    }
    return line.size();
}

// Must agree with rowStarts(). On a grid with advance 8 and width 80 a row has 10 columns, so 25
// bytes give (25 + 9) / 10 = 3 rows, which start at 0, 10 and 20. An empty line still has one row,
// and a width below one cell still gives one column.
qsizetype TerminalGlyphs::rowCount(QByteArrayView line, qreal width) const {
    if (fixedPitch_ && advances_[0] > 0) {
        const qsizetype columns = std::max<qsizetype>(1, qsizetype(width / advances_[0]));
        return std::max<qsizetype>(1, (line.size() + columns - 1) / columns);
    }
    std::vector<qsizetype> starts;
    rowStarts(line, width, starts);
    return qsizetype(starts.size());
}

void TerminalGlyphs::rowStarts(QByteArrayView line, qreal width,
                               std::vector<qsizetype>& starts) const {
    starts.assign(1, 0);
    if (fixedPitch_ && advances_[0] > 0) {
        const qsizetype columns = std::max<qsizetype>(1, qsizetype(width / advances_[0]));
        for (qsizetype at = columns; at < line.size(); at += columns)
            starts.push_back(at);
        return;
    }
    qreal x = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const qreal advance = advances_[uchar(line[i])];
        // The second test keeps a byte wider than the whole row from starting a new row again and
        // again: the first byte of a row is accepted whatever its width.
        if (x + advance > width && i > starts.back()) {
            starts.push_back(i);
            x = 0;
        }
        x += advance;
    }
}

// Adds to what runs already holds, so the resize must not clear the lists. With from = 20 and
// advances of 8, a grid starts at byte 2, x = 16, whose cell reaches into sight; other fonts are
// walked from the line's start, since their x is a sum of advances.
void TerminalGlyphs::layOut(QByteArrayView line, QPointF origin, qreal from, qreal to,
                            Runs& runs) const {
    runs.glyphs.resize(2 * fonts_.size());
    runs.positions.resize(2 * fonts_.size());
    qsizetype i = 0;
    qreal x = 0;
    if (fixedPitch_ && advances_[0] > 0) {
        // Straight to the first cell in sight: a long line costs what it shows.
        i = std::clamp<qsizetype>(qsizetype(from / advances_[0]), 0, line.size());
        x = i * advances_[0];
    }
    for (; i < line.size() && x < to; ++i) {
        const auto b = uchar(line[i]);
        const qreal advance = advances_[b];
        const Glyph& g = faces_[Regular][b];
        if (g.font >= 0 && x + advance > from) {
            runs.glyphs[size_t(g.run())].append(g.index);
            runs.positions[size_t(g.run())].append(origin + QPointF(x, 0) + g.offset);
        }
        x += advance;
    }
}

void TerminalGlyphs::layOut(QByteArrayView line, const TLineRuns& styles,
                            const TerminalPalette& palette, QPointF origin, qreal from, qreal to,
                            Runs& runs) const {
    qsizetype i = 0;
    qreal x = 0;
    if (fixedPitch_ && advances_[0] > 0) {
        i = std::clamp<qsizetype>(qsizetype(from / advances_[0]), 0, line.size());
        x = i * advances_[0];
    }
    // The run in force at i, and where the next one begins.
    qsizetype r = -1;
    // The runs have to be in ascending order of column. With runs at columns 3 and 8 and i = 5, r
    // becomes 0 and the next change is at 8; r stays -1 before the first run, which means default
    // attributes.
    while (r + 1 < styles.size() && styles[r + 1].column <= uint64_t(i))
        ++r;
    qsizetype next = -1;
    const Faces* glyphs = nullptr;
    QRgb colour = 0;
    bool underline = false, plain = true;
    auto takeRun = [&] {
        const TTextAttr attr = r >= 0 ? styles[r].attr : TTextAttr();
        next = r + 1 < styles.size() ? qsizetype(styles[r + 1].column) : line.size();
        const bool bold = attr.Has(TTextAttr::Bold), italic = attr.Has(TTextAttr::Italic);
        glyphs = &face(bold ? (italic ? BoldItalic : Bold) : (italic ? Italic : Regular));
        colour = palette.Foreground(attr);
        underline = attr.Has(TTextAttr::Underline);
        // Text that would look like unstyled text goes into the shared per-font lists, which saves
        // it a styled list. face() returns a reference into faces_, so comparing addresses tells
        // which face it is.
        plain = glyphs == &faces_[Regular] && colour == palette.Text().rgb() && !underline;
    };
    takeRun();
    // Sized after the first takeRun(), which may add fonts. Faces made later in the loop need no
    // second resize: these lists are indexed by regular glyphs alone, and their fonts date from
    // the constructor.
    runs.glyphs.resize(2 * fonts_.size());
    runs.positions.resize(2 * fonts_.size());
    Runs::Styled* last = nullptr;
    for (; i < line.size() && x < to; ++i) {
        // A loop, not a single step, so that of several runs beginning at one column the last one
        // wins.
        while (i >= next && r + 1 < styles.size()) {
            ++r;
            takeRun();
        }
        const auto b = uchar(line[i]);
        const qreal advance = advances_[b];
        if (x + advance > from) {
            const Glyph& regular = faces_[Regular][b];
            if (regular.control || plain) {
                if (regular.font >= 0) {
                    runs.glyphs[size_t(regular.run())].append(regular.index);
                    runs.positions[size_t(regular.run())].append(origin + QPointF(x, 0) +
                                                                 regular.offset);
                }
            } else if (const Glyph& g = (*glyphs)[b]; g.font >= 0) {
                // last remembers the list used by the previous styled byte, so the search through
                // runs.styled happens only when font, colour or underline changes. A new list is
                // added only if none matches, so there is one per combination.
                if (!last || last->font != g.font || last->colour != colour ||
                    last->underline != underline) {
                    last = nullptr;
                    for (Runs::Styled& s : runs.styled)
                        if (s.font == g.font && s.colour == colour && s.underline == underline)
                            last = &s;
                    if (!last)
                        last = &runs.styled.emplace_back(
                            Runs::Styled{g.font, colour, underline, {}, {}});
                }
                last->glyphs.append(g.index);
                last->positions.append(origin + QPointF(x, 0) + g.offset);
            }
        }
        x += advance;
    }
}

void TerminalGlyphs::draw(QPainter& painter, Runs& runs, const QColor& text,
                          const QColor& control) const {
    // An underline set on the font itself applies to styled text too, whatever the run says.
    for (Runs::Styled& s : runs.styled) {
        QGlyphRun run;
        run.setRawFont(fonts_[size_t(s.font)]);
        run.setGlyphIndexes(s.glyphs);
        run.setPositions(s.positions);
        run.setUnderline(underline_ || s.underline);
        run.setOverline(overline_);
        run.setStrikeOut(strikeOut_);
        painter.setPen(QColor(s.colour));
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
    runs.styled.clear();
    for (size_t r = 0; r < runs.glyphs.size(); ++r) {
        if (runs.glyphs[r].isEmpty()) continue;
        {
            QGlyphRun run;
            run.setRawFont(fonts_[r / 2]);
            run.setGlyphIndexes(runs.glyphs[r]);
            run.setPositions(runs.positions[r]);
            run.setUnderline(underline_);
            run.setOverline(overline_);
            run.setStrikeOut(strikeOut_);
            // Even lists hold text and odd ones control dots, as Glyph::run() numbers them: font 1
            // has its text in list 2 and its dots in list 3.
            painter.setPen(r % 2 ? control : text);
            painter.drawGlyphRun(QPointF(0, 0), run);
        } // the run shares the lists: gone, they keep their room for the next paint
        runs.glyphs[r].clear();
        runs.positions[r].clear();
    }
}

#include "terminal/terminal_glyphs.h"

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

TerminalGlyphs::TerminalGlyphs(const QFont& font, QPaintDevice* device)
    : underline_(font.underline()), overline_(font.overline()), strikeOut_(font.strikeOut()) {
    // Each character is laid out alone by Qt's own text engine, so a
    // character the font lacks comes from the same fallback font that
    // drawing it as text would use.
    const QFontMetricsF metrics(font, device);
    for (int b = 0; b < 256; ++b) {
        QTextLayout layout(QString(displayChar(uchar(b))), font, device);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        // The cursor's step, not the ink, which may overhang it. Text hides the
        // soft hyphen; here it is a byte like any other and takes its glyph's
        // width.
        const qreal advance = line.cursorToX(1) - line.cursorToX(0);
        advances_[size_t(b)] = advance > 0 ? advance : metrics.horizontalAdvance(QChar(b));
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (runs.isEmpty() || runs.front().glyphIndexes().isEmpty()) continue;
        const QGlyphRun& run = runs.front();
        qsizetype font = 0;
        while (font < qsizetype(fonts_.size()) && fonts_[size_t(font)] != run.rawFont())
            ++font;
        if (font == qsizetype(fonts_.size())) fonts_.push_back(run.rawFont());
        Glyph& g = glyphs_[size_t(b)];
        g.index = run.glyphIndexes().front();
        g.offset = run.positions().front() - QPointF(0, line.ascent());
        g.run = 2 * font + (isControl(uchar(b)) ? 1 : 0);
    }
    widest_ = *std::max_element(advances_.begin(), advances_.end());
    for (qreal a : advances_)
        if (std::abs(a - advances_[0]) > SameAdvance) fixedPitch_ = false;
}

qreal TerminalGlyphs::xOfColumn(QByteArrayView line, qsizetype column) const {
    column = std::clamp<qsizetype>(column, 0, line.size());
    if (fixedPitch_) return column * advances_[0];
    qreal x = 0;
    for (qsizetype i = 0; i < column; ++i)
        x += advances_[uchar(line[i])];
    return x;
}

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
        const Glyph& g = glyphs_[b];
        if (g.run >= 0 && x + advance > from) {
            runs.glyphs[size_t(g.run)].append(g.index);
            runs.positions[size_t(g.run)].append(origin + QPointF(x, 0) + g.offset);
        }
        x += advance;
    }
}

void TerminalGlyphs::draw(QPainter& painter, Runs& runs, const QColor& text,
                          const QColor& control) const {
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
            painter.setPen(r % 2 ? control : text);
            painter.drawGlyphRun(QPointF(0, 0), run);
        } // the run shares the lists: gone, they keep their room for the next paint
        runs.glyphs[r].clear();
        runs.positions[r].clear();
    }
}

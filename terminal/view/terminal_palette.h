#pragma once
// TerminalPalette: the colours the view paints a run of text in (text_attr.h).
// The 16 basic colours are chosen to read on the view's white background
// (yellow is a dark gold, white a light grey); 16 to 255 are xterm's 6x6x6
// cube and grey ramp; 24-bit colours are themselves. Inverse swaps the
// foreground and background, faint mixes the foreground halfway towards
// the background.

#include "terminal/core/text_attr.h"

#include <QColor>
#include <optional>

class TerminalPalette {
public:
    TerminalPalette(QColor text, QColor base) : text_(text), base_(base) {}

    static QColor Colour(uint32_t colour, const QColor& fallback);
    QRgb Foreground(const TTextAttr& attr) const;
    // Nothing where the view's own background shows.
    std::optional<QRgb> Background(const TTextAttr& attr) const;
    const QColor& Text() const { return text_; }

private:
    QColor text_, base_;
};

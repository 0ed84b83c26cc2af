/*
 * Turns the colours and attributes of a stretch of text into the RGB values to paint, with the
 * palette's text and base colours standing in for defaults.
 */
#include "terminal/view/terminal_palette.h"

#include <array>

namespace {

const std::array<QRgb, 16> Basic = {
    qRgb(0, 0, 0),       qRgb(194, 24, 7),   qRgb(0, 140, 0),    qRgb(160, 120, 0),
    qRgb(20, 60, 200),   qRgb(170, 30, 170), qRgb(0, 135, 150),  qRgb(190, 190, 190),
    qRgb(100, 100, 100), qRgb(235, 40, 30),  qRgb(40, 180, 40),  qRgb(200, 160, 0),
    qRgb(60, 110, 255),  qRgb(220, 60, 220), qRgb(20, 180, 190), qRgb(230, 230, 230),
};

// From 16 to 231 the index is a three-digit number in base 6. For 208, 192 gives the digits 5, 2
// and 0, hence levels 255, 135 and 0. Greys run from 8 to 238.
QRgb indexed(int n) {
    if (n < 16) return Basic[size_t(n)];
    if (n < 232) {
        n -= 16;
        auto level = [](int v) { return v ? 55 + 40 * v : 0; };
        return qRgb(level(n / 36), level(n / 6 % 6), level(n % 6));
    }
    const int grey = 8 + 10 * (n - 232);
    return qRgb(grey, grey, grey);
}

} // namespace

QColor TerminalPalette::Colour(uint32_t colour, const QColor& fallback) {
    if (TColour::IsIndexed(colour)) return QColor(indexed(int(colour & 0xFF)));
    if (TColour::IsRgb(colour))
        return QColor(int(colour >> 16 & 0xFF), int(colour >> 8 & 0xFF), int(colour & 0xFF));
    return fallback;
}

QRgb TerminalPalette::Foreground(const TTextAttr& attr) const {
    QColor fg = Colour(attr.fg, text_);
    const QColor bg = Colour(attr.bg, base_);
    if (attr.Has(TTextAttr::Inverse)) fg = bg;
    if (attr.Has(TTextAttr::Faint)) {
        // Faint goes halfway to the colour behind the text, which under Inverse is the original
        // foreground.
        const QColor back = attr.Has(TTextAttr::Inverse) ? Colour(attr.fg, text_) : bg;
        fg = QColor((fg.red() + back.red()) / 2, (fg.green() + back.green()) / 2,
                    (fg.blue() + back.blue()) / 2);
    }
    return fg.rgb();
}

std::optional<QRgb> TerminalPalette::Background(const TTextAttr& attr) const {
    // Tested first, because inverse text needs a background even when attr.bg is the default.
    if (attr.Has(TTextAttr::Inverse)) return Colour(attr.fg, text_).rgb();
    if (attr.bg == TColour::Default) return std::nullopt;
    return Colour(attr.bg, base_).rgb();
}

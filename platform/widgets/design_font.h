#pragma once
// A font as the windows are designed with it: a family name and a character
// height in pixels ("MS Sans Serif" 11 is the 8-point window font). Names the
// system lacks map to metric-compatible fonts where installed.

#include <QFont>

inline QFont DesignFont(const char* family, int pixelHeight, bool bold = false) {
    QFont font{QString::fromLatin1(family)};
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

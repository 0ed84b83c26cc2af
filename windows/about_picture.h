#pragma once
// The About window's picture: a serial connector and a trace of bits,
// drawn by the program itself (192 x 365, shown in a 169 x 353 frame).

#include <QPixmap>

QPixmap AboutPicture();

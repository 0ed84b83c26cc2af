#pragma once
// SGR, "select graphic rendition" (CSI ... m): what the text that follows
// looks like. As ECMA-48 and xterm define the parameters:
//   0 (or none) reset; 1 bold; 2 faint; 3 italic; 4 underline (4:0 off);
//   7 inverse; 21 double underline (shown as underline); 22 neither bold
//   nor faint; 23 not italic; 24 not underlined; 27 not inverse;
//   30-37, 90-97 foreground; 40-47, 100-107 background; 39, 49 default;
//   38 and 48 extended: 5;n (or 5:n) one of 256 colours, 2;r;g;b (or
//   2:r:g:b, 2::r:g:b) a 24-bit colour.
// Other parameters (blinking, hidden, crossed out, fonts) change nothing:
// hidden text stays in sight. An extended colour that is incomplete or out
// of range ends the sequence there, as its length is then unknown; bytes
// other than digits, ";" and ":" make the sequence change nothing.

#include "terminal/core/text_attr.h"

#include <QByteArrayView>

void ApplySgr(TTextAttr& attr, QByteArrayView parameters);

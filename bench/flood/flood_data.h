#pragma once
// What the flood sends, and whether the program showed it: every byte once,
// in order, rendered as the receive rules say.

#include <QByteArray>

// Hex: the ASCII flood, shown in hex mode. Colour: ASCII lines that each
// carry an SGR colour pair, shown with line ends "CR, LF or CR LF" and ANSI
// colours on.
enum class FloodKind { Ascii, Binary, Hex, Colour };

// ASCII: lines of 80 bytes, a line number, printable text, CR LF (so the
// LF starts each shown line as a control byte). Binary: random bytes, the
// same for every run. Colour: the ASCII lines, each line's text between
// ESC [ 3n m (one of eight colours) and ESC [ 0 m; cut at a line's end.
QByteArray FloodBytes(FloodKind kind, qsizetype size);

// Checks the terminal capture (the view's lines, CR LF after each) against
// everything received: the "REMOTE >" lines, their stamps taken off, joined,
// must be exactly the received bytes rendered (ASCII: CR hidden, bytes below
// 32 as code 7; hex: two digits a byte, blanks aside; colour: each line's
// text without its codes or line end). Empty when they are;
// otherwise where they first differ.
QByteArray CheckCapture(const QByteArray& capture, const QByteArray& received, FloodKind kind);

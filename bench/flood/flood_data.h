#pragma once
// What the flood sends, and whether the program showed it: every byte once,
// in order, rendered as the receive rules say.

#include <QByteArray>

enum class FloodKind { Ascii, Binary, Hex }; // Hex: the ASCII flood, shown in hex mode

// ASCII: lines of 80 bytes, a line number, printable text, CR LF (so the
// LF starts each shown line as a control byte). Binary: random bytes, the
// same for every run.
QByteArray FloodBytes(FloodKind kind, qsizetype size);

// Checks the terminal capture (the view's lines, CR LF after each) against
// everything received: the "REMOTE >" lines, their stamps taken off, joined,
// must be exactly the received bytes rendered (ASCII: CR hidden, bytes below
// 32 as code 7; hex: two digits a byte, blanks aside). Empty when they are;
// otherwise where they first differ.
QByteArray CheckCapture(const QByteArray& capture, const QByteArray& received, FloodKind kind);

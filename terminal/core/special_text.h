#pragma once
// Special text: "#nnn" (three characters, a number) and "$xx" ("$" and two
// characters, a hexadecimal number) each stand for one byte; "##" and "$$"
// stand for "#" and "$"; every other character for itself.

#include <QByteArray>

// The bytes a special text stands for. A number field that is not a valid
// integer throws EConvertError naming the three-character field (blanks read
// past the end of the text included); nothing is returned then.
QByteArray DecodeSpecial(const QByteArray& text);

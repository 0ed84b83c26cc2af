#pragma once
// 8-bit text as the widgets show and take it: the Windows-1252 code page the
// program's text is in (0x80 is the euro sign). One byte is one character,
// both ways, and nothing is lost: the five bytes the code page leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 controls of the
// same number. Every place where bytes become a widget's text, or a widget's
// text becomes bytes, goes through here.

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>

// The character byte b stands for.
QChar AnsiChar(unsigned char b);

// One character per byte; a zero byte is U+0000.
QString AnsiToText(QByteArrayView bytes);

// One byte per character; a character the code page cannot hold (a CJK
// letter, an emoji, a C1 control other than the five) becomes "?".
QByteArray TextToAnsi(QStringView text);

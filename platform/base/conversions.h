#pragma once
// Text <-> number conversions with the platform's exact rules. Text is 8-bit
// (QByteArray, one byte per character).

#include <QByteArray>
#include <cstdint>
#include <optional>

// Accepts, after optional leading blanks: a decimal number with an optional
// "+" or "-", or a hexadecimal number behind "$", "x", "X", "0x" or "0X".
// The digits must run to the end. Decimal must fit in 32 signed bits;
// hexadecimal may use all 32 bits (FFFFFFFF is -1).
// Throws EConvertError "'<text>' is not a valid integer value".
int32_t StrToInt(const QByteArray& text);

// The same rules; nothing instead of an exception.
std::optional<int32_t> TryStrToInt(const QByteArray& text);

// The same rules; fallback when the text is not a valid number.
int32_t StrToIntDef(const QByteArray& text, int32_t fallback);

QByteArray IntToStr(int64_t value);

// Upper-case hexadecimal of the value's 32-bit pattern, padded with zeros to
// at least `digits` characters: IntToHex(10, 2) is "0A", IntToHex(-1, 2) is "FFFFFFFF".
QByteArray IntToHex(int64_t value, int digits);

// The value of a hexadecimal digit, either case; -1 for any other character.
int HexDigit(char c);

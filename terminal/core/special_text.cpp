/*
 * Decodes special text in one pass from left to right, testing for a doubled sign before reading a
 * number. Fields cut short by the end are padded with blanks, so they fail to convert.
 */
#include "terminal/core/special_text.h"

#include "platform/base/conversions.h"

namespace {

// A code near the end reads blanks past it, which no number ends with.
QByteArray field(const QByteArray& text, qsizetype from, qsizetype length) {
    QByteArray f = text.mid(from, length);
    if (f.size() < length) f.append(QByteArray(length - f.size(), ' '));
    return f;
}

char at(const QByteArray& text, qsizetype i) {
    return i < text.size() ? text[i] : ' ';
}

} // namespace

QByteArray DecodeSpecial(const QByteArray& text) {
    QByteArray result;
    result.reserve(text.size());
    qsizetype p = 0;
    while (p < text.size()) {
        const char c = text[p];
        if (c == '$' || c == '#') {
            if (at(text, p + 1) == c) {
                result.append(c);
                p += 2;
            } else if (c == '$') {
                // The "$" stays in the field to mark it as hexadecimal: "$41" gives 65.
                result.append(char(StrToInt(field(text, p, 3)) & 0xFF));
                p += 3;
            } else {
                // Only the low byte is kept: "#300" gives 44.
                result.append(char(StrToInt(field(text, p + 1, 3)) & 0xFF));
                p += 4;
            }
        } else {
            result.append(c);
            ++p;
        }
    }
    return result;
}

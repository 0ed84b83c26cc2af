/*
 * Turns 8-bit text into 32-bit integers and back. TryStrToInt holds the parsing rules; StrToInt
 * and StrToIntDef only differ in how they answer its empty result, by an exception or by the
 * fallback.
 */
#include "platform/base/conversions.h"

#include "platform/base/exceptions.h"

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<int32_t> TryStrToInt(const QByteArray& text) {
    const qsizetype n = text.size();
    qsizetype p = 0;
    while (p < n && text[p] == ' ')
        ++p;
    if (p >= n) return std::nullopt;

    bool hex = false;
    bool negative = false;
    const char c = text[p];
    // A sign and a hexadecimal prefix exclude each other: "-$10" fails at the "$", which is no
    // decimal digit.
    if (c == '-' || c == '+') {
        negative = c == '-';
        ++p;
    } else if (c == '$' || c == 'x' || c == 'X') {
        hex = true;
        ++p;
    } else if (c == '0' && p + 1 < n && (text[p + 1] == 'x' || text[p + 1] == 'X')) {
        hex = true;
        p += 2;
    }
    if (p >= n) return std::nullopt; // a prefix or sign with nothing after it

    uint64_t value = 0;
    if (hex) {
        for (; p < n; ++p) {
            const int d = HexDigit(text[p]);
            if (d < 0) return std::nullopt;
            value = value * 16 + uint64_t(d);
            // Checking after each digit keeps value far from overflowing 64 bits, however long the
            // text; leading zeros do no harm.
            if (value > 0xFFFFFFFFull) return std::nullopt;
        }
        return int32_t(uint32_t(value));
    }
    // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
    const uint64_t limit = negative ? 2147483648ull : 2147483647ull;
    for (; p < n; ++p) {
        const char d = text[p];
        if (d < '0' || d > '9') return std::nullopt;
        value = value * 10 + uint64_t(d - '0');
        if (value > limit) return std::nullopt;
    }
    // Negated in 64 bits, because 2147483648 does not fit in an int32_t before the sign is
    // applied.
    return negative ? int32_t(-int64_t(value)) : int32_t(value);
}

int32_t StrToInt(const QByteArray& text) {
    if (const auto v = TryStrToInt(text)) return *v;
    throw EConvertError(
        QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(text)));
}

int32_t StrToIntDef(const QByteArray& text, int32_t fallback) {
    return TryStrToInt(text).value_or(fallback);
}

QByteArray IntToStr(int64_t value) {
    return QByteArray::number(qlonglong(value));
}

QByteArray IntToHex(int64_t value, int digits) {
    // The cast drops the upper 32 bits; digits only pads and never shortens.
    QByteArray hex = QByteArray::number(qulonglong(uint32_t(value)), 16).toUpper();
    if (hex.size() < digits) hex.prepend(QByteArray(digits - hex.size(), '0'));
    return hex;
}

#include "bench/flood/flood_data.h"

#include <QList>
#include <random>

QByteArray FloodBytes(FloodKind kind, qsizetype size) {
    QByteArray bytes;
    bytes.reserve(size + 80);
    if (kind == FloodKind::Binary) {
        std::mt19937 random(1234);
        while (bytes.size() < size)
            bytes += char(random() & 0xFF);
        return bytes;
    }
    for (int line = 0; bytes.size() < size; ++line) {
        bytes += QByteArray::number(line).rightJustified(8, '0') + ' ';
        for (int i = 0; i < 69; ++i)
            bytes += char(33 + (line + i) % 94);
        bytes += "\r\n";
    }
    bytes.truncate(size);
    return bytes;
}

QByteArray CheckCapture(const QByteArray& capture, const QByteArray& received, FloodKind kind) {
    static const QByteArray Tag = "] REMOTE >";
    QByteArray shown;
    shown.reserve(capture.size());
    for (const QByteArray& line : capture.split('\n')) {
        const qsizetype at = line.indexOf(Tag);
        if (at < 0) continue;
        QByteArray text = line.mid(at + Tag.size());
        text.chop(1); // the CR of the CR LF after every line
        if (kind == FloodKind::Hex) text.replace(' ', "");
        shown += text;
    }
    QByteArray expected;
    expected.reserve(received.size() * 2);
    for (const char c : received) {
        const auto b = static_cast<unsigned char>(c);
        if (kind == FloodKind::Hex)
            expected += QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
        else if (b != '\r')
            expected += b < 32 ? '\x07' : c;
    }
    if (shown == expected) return {};
    qsizetype i = 0;
    while (i < shown.size() && i < expected.size() && shown[i] == expected[i])
        ++i;
    return QByteArray("shown differs from received at character ") + QByteArray::number(i) +
           " of " + QByteArray::number(expected.size()) + " (shown " +
           QByteArray::number(shown.size()) + ")";
}

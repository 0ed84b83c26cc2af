/*
 * Makes the flood's bytes from the kind and size alone, then works out from the bytes received
 * what text the program should have shown. The check cuts the shown text out of the saved capture,
 * builds the expected text by the rules of the kind and compares the two. Neither function keeps
 * state between calls.
 */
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
    const bool colour = kind == FloodKind::Colour;
    for (int line = 0; bytes.size() < size; ++line) {
        // Codes 31 to 37 by line number. With these 5 bytes and the 4 of the reset a colour line
        // has 89, so a size of 100 yields one line.
        if (colour) bytes += "\x1b[3" + QByteArray::number(1 + line % 7) + 'm';
        bytes += QByteArray::number(line).rightJustified(8, '0') + ' ';
        for (int i = 0; i < 69; ++i)
            bytes += char(33 + (line + i) % 94);
        if (colour) bytes += "\x1b[0m";
        bytes += "\r\n";
    }
    // A colour flood ends at a line's end, so no sequence is left half sent.
    if (colour) bytes.truncate(bytes.lastIndexOf('\n', size - 1) + 1);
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
    if (kind == FloodKind::Colour) {
        // The flood's own codes only: ESC [ digits m.
        for (qsizetype i = 0; i < received.size(); ++i) {
            const char c = received[i];
            if (c == '\x1b') {
                // Stops on the m, which the loop's ++i then passes. Without the break, -1 for a
                // missing m would become 0 and start over.
                i = received.indexOf('m', i);
                if (i < 0) break;
            } else if (c != '\r' && c != '\n') {
                expected += c;
            }
        }
    }
    for (const char c : kind == FloodKind::Colour ? QByteArray() : received) {
        // Unsigned, since a plain char from 128 up can be negative and would pass for a control
        // byte.
        const auto b = static_cast<unsigned char>(c);
        if (kind == FloodKind::Hex)
            expected += QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
        else if (b != '\r')
            expected += b < 32 ? '\x07' : c;
    }
    if (shown == expected) return {};
    qsizetype i = 0;
    // Counts rendered characters: in hex mode character 10 is the first digit of byte 5, counted
    // from 0.
    while (i < shown.size() && i < expected.size() && shown[i] == expected[i])
        ++i;
    return QByteArray("shown differs from received at character ") + QByteArray::number(i) +
           " of " + QByteArray::number(expected.size()) + " (shown " +
           QByteArray::number(shown.size()) + ")";
}

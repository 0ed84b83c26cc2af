/*
 * Loads device recordings and works out, apart from the program, which lines a terminal should
 * make of them. One scanner measures escape sequences for both the stripping and the line
 * building, so the two agree on what a complete sequence is. The line building first turns the
 * bytes into a list of characters and erase marks, then replays that list with a cursor.
 */
#include "tests/support/device_output.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <vector>

namespace {

// Counts the ESC itself. A sequence that would end beyond this many bytes is treated as
// incomplete, so its bytes stay in the text.
constexpr qsizetype MaxSequence = 64;
constexpr char Esc = 0x1B;

// The casts matter where char is signed: a byte such as 0xC3 would be negative there and fall
// outside 0x20 to 0xFF.
bool in(char c, int low, int high) {
    return static_cast<unsigned char>(c) >= low && static_cast<unsigned char>(c) <= high;
}

// The length of the complete sequence at `at` (an ESC), or 0.
qsizetype sequenceAt(QByteArrayView b, qsizetype at) {
    const qsizetype end = std::min(b.size(), at + MaxSequence);
    qsizetype i = at + 1;
    if (i >= end) return 0;
    const char kind = b[i];
    // Parameter bytes, then intermediate bytes, then one final byte: ESC [ 0 ; 3 2 m stops with i
    // at 6 and gives 7.
    if (kind == '[') {
        ++i;
        while (i < end && in(b[i], 0x30, 0x3F))
            ++i;
        while (i < end && in(b[i], 0x20, 0x2F))
            ++i;
        return i < end && in(b[i], 0x40, 0x7E) ? i + 1 - at : 0;
    }
    if (QByteArrayView("]PX^_").contains(kind)) {
        for (++i; i < end; ++i) {
            if (b[i] == '\x07' && kind == ']') return i + 1 - at;
            if (b[i] == Esc) return i + 1 < end && b[i + 1] == '\\' ? i + 2 - at : 0;
            if (!in(b[i], 0x20, 0xFF)) return 0;
        }
        return 0;
    }
    // The short form: ESC ( B has one intermediate and a final byte, which gives 3.
    while (i < end && in(b[i], 0x20, 0x2F))
        ++i;
    return i < end && in(b[i], 0x30, 0x7E) ? i + 1 - at : 0;
}

} // namespace

QStringList DeviceOutputNames() {
    return {"esp32_boot", "zephyr_shell", "sensor_lf", "uboot_version_printenv", "linux_boot"};
}

QByteArray DeviceOutput(const QString& name) {
    QFile f(QStringLiteral(VARNOLT_DEVICE_OUTPUT) + '/' + name + ".raw");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray WithoutEscapeSequences(QByteArrayView bytes) {
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == Esc) {
            if (const qsizetype n = sequenceAt(bytes, i)) {
                // The loop's own step adds the last one.
                i += n - 1;
                continue;
            }
        }
        out += bytes[i];
    }
    return out;
}

QList<QByteArray> ExpectedLines(QByteArrayView bytes, QByteArrayView lineEnds, bool colours) {
    // With colours the sequences go, erasing to the end of the line (-1)
    // aside, and the line in progress has a cursor that BS moves back.
    constexpr int Erase = -1;
    // Wider than a byte so that the erase mark -1 cannot be confused with the byte 0xFF, which is
    // stored as 255.
    std::vector<int> text;
    text.reserve(size_t(bytes.size()));
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (colours && bytes[i] == Esc) {
            if (const qsizetype n = sequenceAt(bytes, i)) {
                const QByteArrayView s = bytes.sliced(i, n);
                if (s == "\x1b[K" || s == "\x1b[0K") text.push_back(Erase);
                i += n - 1;
                continue;
            }
        }
        text.push_back(static_cast<unsigned char>(bytes[i]));
    }
    QList<QByteArray> lines;
    QByteArray line;
    qsizetype cursor = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const int c = text[i];
        if (c == Erase) {
            // After "abc" and two BS the cursor is at 1, so erasing leaves "a"; with the cursor at
            // the end nothing changes.
            line.truncate(cursor);
            continue;
        }
        if (colours && c == '\b') {
            cursor = std::max<qsizetype>(0, cursor - 1);
            continue;
        }
        // In the last case a CR directly followed by LF is one end, and the index steps over the
        // LF; LF then CR makes two ends.
        bool end = false;
        if (lineEnds == "CR")
            end = c == '\r';
        else if (lineEnds == "LF")
            end = c == '\n';
        else if (c == '\r' || c == '\n')
            end = true, i += c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        if (end) {
            lines.append(line);
            line.clear();
            cursor = 0;
            continue;
        }
        // Control bytes that ended no line become 0x07, so with "CR" the bytes A CR LF B give "A"
        // and then 0x07 followed by "B".
        const char shown = c < 32 ? '\x07' : char(c);
        // After a BS the next character overwrites: "ab", BS, "c" gives "ac".
        if (cursor < line.size())
            line[cursor] = shown;
        else
            line += shown;
        ++cursor;
    }
    if (!line.isEmpty()) lines.append(line);
    return lines;
}

QList<QByteArray> CapturedLines(const QByteArray& capture) {
    static const QByteArray Tag = "] REMOTE >";
    QList<QByteArray> lines;
    // The empty piece after the final LF passes harmlessly: chopping it does nothing and the tag
    // is not found.
    for (QByteArray line : capture.split('\n')) {
        line.chop(1); // the CR of each line's CR LF
        const qsizetype at = line.indexOf(Tag);
        if (at >= 0 && line.startsWith('[')) lines.append(line.mid(at + Tag.size()));
    }
    return lines;
}

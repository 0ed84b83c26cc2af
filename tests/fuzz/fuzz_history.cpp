// The history file format on any bytes: SplitLines, and now and then a save
// and a load through a real file.

#include "platform/files/text_files.h"
#include "tests/fuzz/fuzz_check.h"

#include <QDir>
#include <QHash>
#include <QTemporaryDir>
#include <cstdint>

namespace {

// A folder of the process's own, in memory where the system has one.
QString folder() {
    static QTemporaryDir dir((QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                        : QDir::tempPath()) +
                             QStringLiteral("/varnolt-fuzz-history-XXXXXX"));
    FUZZ_CHECK(dir.isValid());
    return dir.path() + QLatin1Char('/');
}

// Every line end as LF.
QByteArray withLfEnds(const QByteArray& text) {
    QByteArray out = text;
    out.replace("\r\n", "\n");
    out.replace('\r', '\n');
    return out;
}

QByteArray joined(const QList<QByteArray>& lines, const QByteArray& end, bool endLast) {
    QByteArray out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (endLast || i + 1 < lines.size()) out += end;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> lines = SplitLines(bytes);

    for (const QByteArray& line : lines)
        FUZZ_CHECK_SHOW(!line.contains('\r') && !line.contains('\n'), line);

    // The lines with their ends give back the text before its first zero byte,
    // whichever of CR LF, CR and LF ended each line.
    const qsizetype zero = bytes.indexOf('\0');
    const QByteArray text = zero < 0 ? bytes : bytes.left(zero);
    const bool endedLast = text.endsWith('\r') || text.endsWith('\n');
    FUZZ_CHECK(lines.isEmpty() == text.isEmpty());
    FUZZ_CHECK_SHOW(joined(lines, "\n", endedLast) == withLfEnds(text), text);

    if (qHash(bytes) % 8 == 0) {
        const QString path = folder() + QStringLiteral("History.txt");
        SaveStringsToFile(path, lines);
        FUZZ_CHECK(LoadBytesFromFile(path) == joined(lines, "\r\n", true));
        FUZZ_CHECK(LoadStringsFromFile(path) == lines);
        SaveBytesToFile(path, bytes);
        FUZZ_CHECK(LoadStringsFromFile(path) == lines);
    }
    return 0;
}

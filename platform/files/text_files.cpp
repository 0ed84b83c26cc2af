/*
 * Turns files into byte arrays or lines and back. Reading loads the whole file before SplitLines
 * cuts it up; saving goes through ReplaceFileContent, or through TFileReplacement when the content
 * comes in pieces. Both ways of saving report through throwFailure, which picks the exception by
 * how far the write got.
 */
#include "platform/files/text_files.h"

#include "platform/base/exceptions.h"
#include "platform/files/file_replace.h"

#include <QFile>

QList<QByteArray> SplitLines(const QByteArray& text) {
    QList<QByteArray> lines;
    const char* p = text.constData();
    const char* end = p + text.size();
    // Moving end to the zero byte makes "a\nb\0c" give "a" and "b"; UnreadAfterLines returns the
    // rest, zero byte included.
    if (const void* zero = memchr(p, 0, size_t(end - p))) end = static_cast<const char*>(zero);
    while (p < end) {
        const char* q = p;
        while (q < end && *q != '\r' && *q != '\n')
            ++q;
        lines.append(QByteArray(p, q - p));
        if (q < end && *q == '\r' && q + 1 < end && q[1] == '\n') ++q;
        // "a\n\rb" gives "a", "" and "b", while "a\r\n" gives just "a", since p then stands at
        // end.
        p = q < end ? q + 1 : q;
    }
    return lines;
}

QByteArray UnreadAfterLines(const QByteArray& text) {
    const qsizetype zero = text.indexOf('\0');
    return zero < 0 ? QByteArray() : text.mid(zero);
}

QByteArray JoinLines(const QList<QByteArray>& lines) {
    qsizetype size = 0;
    for (const QByteArray& line : lines)
        size += line.size() + 2;
    QByteArray bytes;
    bytes.reserve(size);
    for (const QByteArray& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

QByteArray LoadBytesFromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file %1").arg(path));
    const QByteArray bytes = file.readAll();
    // readAll returns what it got before a failure, so without this test a file cut short would
    // pass as whole.
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(QStringLiteral("Cannot open file %1").arg(path));
    return bytes;
}

QList<QByteArray> LoadStringsFromFile(const QString& path) {
    return SplitLines(LoadBytesFromFile(path));
}

namespace {

[[noreturn]] void throwFailure(const QString& path, const FileReplaceFailure& failure) {
    if (!failure.created)
        throw EFCreateError(QStringLiteral("Cannot create file %1: %2").arg(path, failure.cause));
    throw EWriteError(QStringLiteral("Unable to write to %1: %2").arg(path, failure.cause));
}

} // namespace

void SaveBytesToFile(const QString& path, const QByteArray& bytes) {
    if (const std::optional<FileReplaceFailure> failure = ReplaceFileContent(path, bytes))
        throwFailure(path, *failure);
}

void SavePiecesToFile(const QString& path,
                      const std::function<void(const TPieceWriter&)>& produce) {
    TFileReplacement file(path);
    // Write reports nothing: after a failure it drops the pieces, produce runs on, and Commit
    // returns the failure. If produce throws, file goes without a commit and the old content
    // stays.
    produce([&file](QByteArrayView piece) { file.Write(piece); });
    if (const std::optional<FileReplaceFailure> failure = file.Commit())
        throwFailure(path, *failure);
}

void SaveStringsToFile(const QString& path, const QList<QByteArray>& lines) {
    SaveBytesToFile(path, JoinLines(lines));
}

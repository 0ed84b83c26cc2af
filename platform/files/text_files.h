#pragma once
// Files of 8-bit text lines (history, terminal capture) and whole text files
// (scripts, help). Writes go to a new file that replaces the old one only when
// all of it is on the disk, so a failure (a full disk) never leaves half a
// file behind: the old one stays as it was.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>

// Splits at CR, LF or CR LF (LF CR is two line ends); a last line without a
// line end is kept; a zero byte ends the text.
QList<QByteArray> SplitLines(const QByteArray& text);
// What SplitLines leaves unread: the text from its first zero byte on;
// empty when there is none.
QByteArray UnreadAfterLines(const QByteArray& text);
// Every line followed by CR LF.
QByteArray JoinLines(const QList<QByteArray>& lines);

// Reads the file and splits it as above. Throws EFOpenError "Cannot open file <path>".
QList<QByteArray> LoadStringsFromFile(const QString& path);

// Writes every line followed by CR LF. Throws EFCreateError "Cannot create
// file <path>: <cause>" when the file cannot be made, EWriteError "Unable to
// write to <path>: <cause>" when its bytes do not all reach the disk.
void SaveStringsToFile(const QString& path, const QList<QByteArray>& lines);

// The whole file. Throws EFOpenError.
QByteArray LoadBytesFromFile(const QString& path);

// Writes the bytes unchanged. Throws as SaveStringsToFile.
void SaveBytesToFile(const QString& path, const QByteArray& bytes);

// Writes what Produce hands to its writer, in that order, without ever
// holding all of it at once: for a content as large as memory. Throws as
// SaveStringsToFile.
using TPieceWriter = std::function<void(QByteArrayView piece)>;
void SavePiecesToFile(const QString& path, const std::function<void(const TPieceWriter&)>& produce);

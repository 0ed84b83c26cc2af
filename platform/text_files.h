#pragma once
// Files of 8-bit text lines (history, terminal capture) and whole text files
// (scripts, help). Writes go to a new file that replaces the old one only when
// it is complete, so a failure never leaves half a file behind.

#include <QByteArray>
#include <QList>
#include <QString>

// Splits at CR, LF or CR LF (LF CR is two line ends); a last line without a
// line end is kept; a zero byte ends the text.
QList<QByteArray> SplitLines(const QByteArray& text);

// Reads the file and splits it as above. Throws EFOpenError "Cannot open file <path>".
QList<QByteArray> LoadStringsFromFile(const QString& path);

// Writes every line followed by CR LF. Throws EFCreateError "Cannot create file <path>".
void SaveStringsToFile(const QString& path, const QList<QByteArray>& lines);

// The whole file. Throws EFOpenError.
QByteArray LoadBytesFromFile(const QString& path);

// Writes the bytes unchanged. Throws EFCreateError.
void SaveBytesToFile(const QString& path, const QByteArray& bytes);

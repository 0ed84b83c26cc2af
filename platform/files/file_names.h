#pragma once
// A file's name as the system holds it (bytes) and as the text the program
// passes around (QString). Qt reads every name as UTF-8 whatever the locale,
// and a byte that is not part of UTF-8 becomes U+FFFD, so a name such as
// "\xff\xfe.log" would come back as another file. Here such a byte becomes a
// character of its own, U+DC80 plus the byte (a lone surrogate, which no
// UTF-8 text decodes to), and goes back to the same byte: every name keeps
// its bytes. A UTF-8 name reads as Qt reads it.

#include <QByteArray>
#include <QString>

QString DecodeFileName(const QByteArray& bytes);
QByteArray EncodeFileName(const QString& name);

// The absolute form of name, cleaned of "." and ".."; a relative name is
// taken from the current folder (its bytes, too).
QString AbsoluteFileName(const QString& name);

// A name that a file dialog of Qt's gave back: where a part of the path
// holds U+FFFD and no such file exists, the one name in its folder that Qt
// would show that way is taken, with its real bytes. Anything else stays.
QString RecoverFileName(const QString& name);

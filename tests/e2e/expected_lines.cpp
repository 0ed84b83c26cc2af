/*
 * Compares a file the program wrote with a list of patterns and reports the first difference
 * together with the whole file. LinesMatch() checks line ends first, then turns each pattern into
 * a regular expression and matches it against the line at the same position. CrLfLines() builds
 * exact contents for files without varying parts.
 */
#include "tests/e2e/expected_lines.h"

#include <QRegularExpression>

namespace {

QRegularExpression patternOf(const QString& line) {
    QString re = QRegularExpression::escape(line);
    re.replace(QRegularExpression::escape(QStringLiteral("{T}")),
               QStringLiteral("[0-9]{2}:[0-9]{2}:[0-9]{2}"));
    re.replace(QRegularExpression::escape(QStringLiteral("{MS}")),
               QStringLiteral("[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}"));
    re.replace(QRegularExpression::escape(QStringLiteral("{DATE}")),
               QStringLiteral("[0-9]{2}/[0-9]{2}/[0-9]{2}"));
    re.replace(QRegularExpression::escape(QStringLiteral("{*}")), QStringLiteral("[^,]*"));
    return QRegularExpression(QRegularExpression::anchoredPattern(re));
}

QString shown(const QByteArray& file) {
    // Latin-1 maps each byte to one character, so no byte is lost in the message.
    QString text = QString::fromLatin1(file);
    text.replace(QStringLiteral("\r"), QStringLiteral("\\r"));
    text.replace(QStringLiteral("\n"), QStringLiteral("\\n\n    "));
    return QStringLiteral("    ") + text;
}

} // namespace

::testing::AssertionResult LinesMatch(const QByteArray& file, const QStringList& patterns) {
    QString problem;
    if (!file.isEmpty() && !file.endsWith("\r\n"))
        problem = QStringLiteral("the last line has no CR LF");
    // "a\r\nb\r\n" splits into "a\r", "b\r" and an empty piece, which is dropped. An empty file
    // leaves no lines and matches only an empty list.
    QList<QByteArray> lines = file.split('\n');
    lines.removeLast(); // after the last line end
    for (qsizetype i = 0; problem.isEmpty() && i < lines.size(); ++i) {
        if (!lines[i].endsWith('\r')) {
            problem = QStringLiteral("line %1 ends with LF alone").arg(i + 1);
            break;
        }
        lines[i].chop(1);
        if (i >= patterns.size()) {
            problem = QStringLiteral("line %1 is one too many").arg(i + 1);
            break;
        }
        if (!patternOf(patterns[i]).match(QString::fromLatin1(lines[i])).hasMatch())
            problem = QStringLiteral("line %1 does not match \"%2\"").arg(i + 1).arg(patterns[i]);
    }
    if (problem.isEmpty() && lines.size() < patterns.size())
        problem = QStringLiteral("line %1 \"%2\" is missing")
                      .arg(lines.size() + 1)
                      .arg(patterns[lines.size()]);
    if (problem.isEmpty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << problem.toStdString() << "; the file holds:\n"
                                         << shown(file).toStdString();
}

QByteArray CrLfLines(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toLatin1() + "\r\n";
    return bytes;
}

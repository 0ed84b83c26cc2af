/*
 * Reads and writes the keys of an INI file by splitting the whole content into lines, each tagged
 * as section, key or other, and looking a key up with findSection and then findKey. A write
 * changes or adds one line, joins all lines again and passes the bytes to ReplaceFileContent.
 * After HoldWrites the joined bytes stay in held_ instead, where the next write picks them up,
 * until UpdateFile puts them on disk. Integers and booleans travel through the string calls and so
 * follow the same lookup.
 */
#include "platform/files/profile.h"

#include "platform/base/conversions.h"
#include "platform/base/exceptions.h"
#include "platform/base/log.h"
#include "platform/files/file_replace.h"

#include <QFile>
#include <QList>

namespace {

constexpr qsizetype MaxValueLength = 2047; // the profile reader's 2048-byte buffer

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArray trimBlanks(const QByteArray& text) {
    qsizetype b = 0, e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

bool sameName(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// One line of the file, with what it means to the store.
struct Line {
    // The line as read, without its line end. Writes put this text back, not name and value, so
    // comments and odd spacing survive.
    QByteArray text;
    enum Kind { Other, Section, Key } kind = Other;
    QByteArray name;  // section or key name, trimmed
    QByteArray value; // for keys: the raw text after "="
};

// CR LF, a lone CR and a lone LF each end a line. "a=1\r\n\r\nb" gives three lines: a key, an
// empty one and "b" as Other. A line end at the very end of the file adds no empty line after it.
QList<Line> parse(const QByteArray& bytes) {
    QList<Line> lines;
    qsizetype p = 0;
    const qsizetype n = bytes.size();
    while (p < n) {
        qsizetype q = p;
        while (q < n && bytes[q] != '\r' && bytes[q] != '\n')
            ++q;
        Line line;
        line.text = bytes.mid(p, q - p);
        const QByteArray t = trimBlanks(line.text);
        if (t.startsWith('[')) {
            const qsizetype close = t.indexOf(']');
            line.kind = Line::Section;
            // "[ Main ] x" gives "Main"; without a "]" the name runs to the end of the line.
            line.name = trimBlanks(close < 0 ? t.mid(1) : t.mid(1, close - 1));
        } else if (const qsizetype eq = t.indexOf('='); eq >= 0) {
            // The first "=" splits, so "a=b=c" is key "a" with value "b=c". A line ";a=b" becomes
            // a key named ";a", which a lookup of "a" passes by.
            line.kind = Line::Key;
            line.name = trimBlanks(t.left(eq));
            line.value = t.mid(eq + 1);
        }
        lines.append(line);
        if (q < n && bytes[q] == '\r' && q + 1 < n && bytes[q + 1] == '\n') ++q;
        p = q + 1;
    }
    return lines;
}

// The file's lines. A missing or unreadable file reads as empty; `error`
// tells why a file that is there could not be read.
struct Loaded {
    QList<Line> lines;
    bool exists = false;
    QString error;
};

Loaded load(const QString& path) {
    Loaded loaded;
    QFile file(path);
    loaded.exists = file.exists();
    // A missing file leaves error empty, which is what lets WriteString create it; a file that is
    // there but does not open sets error and stops the write.
    if (file.open(QIODevice::ReadOnly))
        loaded.lines = parse(file.readAll());
    else if (loaded.exists)
        loaded.error = file.errorString();
    return loaded;
}

QString entryName(const QByteArray& section, const QByteArray& key) {
    return QStringLiteral("[%1] %2").arg(QString::fromLatin1(section), QString::fromLatin1(key));
}

// Index of the first line of the section's body and one past its end, or -1.
std::pair<qsizetype, qsizetype> findSection(const QList<Line>& lines, const QByteArray& section) {
    // The first section of that name wins, and a second one further down is not searched. A
    // section without lines gives {i + 1, i + 1}: still not -1, so WriteString knows that its
    // header exists.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != Line::Section || !sameName(lines[i].name, section)) continue;
        qsizetype end = i + 1;
        while (end < lines.size() && lines[end].kind != Line::Section)
            ++end;
        return {i + 1, end};
    }
    return {-1, -1};
}

qsizetype findKey(const QList<Line>& lines, std::pair<qsizetype, qsizetype> body,
                  const QByteArray& key) {
    // A missing section arrives as -1, and the test i >= 0 then ends the loop at once. Of two
    // equal keys the first counts, for reads and writes alike.
    for (qsizetype i = body.first; i >= 0 && i < body.second; ++i)
        if (lines[i].kind == Line::Key && sameName(lines[i].name, key)) return i;
    return -1;
}

} // namespace

TIniFile::TIniFile(QString fileName) : fileName_(std::move(fileName)) {}

QByteArray TIniFile::ReadString(const QByteArray& section, const QByteArray& key,
                                const QByteArray& fallback) const {
    // held_ is empty until the first held write, so reads before that still go to the file even
    // after HoldWrites.
    const Loaded loaded = held_ ? Loaded{parse(*held_), true, QString()} : load(fileName_);
    const QList<Line>& lines = loaded.lines;
    const qsizetype at = findKey(lines, findSection(lines, section), key);
    if (at < 0) {
        const QString why = !loaded.exists            ? QStringLiteral("no such file")
                            : !loaded.error.isEmpty() ? loaded.error
                                                      : QStringLiteral("no such key");
        qCDebug(lcSettings).noquote()
            << QStringLiteral("Reading %1 from '%2': %3; the default '%4'")
                   .arg(entryName(section, key), fileName_, why, QString::fromLatin1(fallback));
        return fallback;
    }
    QByteArray value = trimBlanks(lines[at].value);
    // Blanks are trimmed before the quotes, so those inside the quotes stay: "' a '" gives " a ".
    // The size test keeps a lone quote from counting as both ends of a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    // Cut after the quotes are gone, so they do not count towards the limit.
    value = value.left(MaxValueLength);
    qCDebug(lcSettings).noquote() << QStringLiteral("Read %1 = '%2' from '%3'")
                                         .arg(entryName(section, key), QString::fromLatin1(value),
                                              fileName_);
    return value;
}

int32_t TIniFile::ReadInteger(const QByteArray& section, const QByteArray& key,
                              int32_t fallback) const {
    QByteArray text = ReadString(section, key, QByteArray());
    // "0x1F" becomes "$1F", the other hexadecimal form; a bare "0x" has no digits and is left as
    // it is.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.replace(0, 2, "$");
    return StrToIntDef(text, fallback);
}

bool TIniFile::ReadBool(const QByteArray& section, const QByteArray& key, bool fallback) const {
    // Text that is no number, such as "true", gives the fallback, not true.
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

bool TIniFile::ValueExists(const QByteArray& section, const QByteArray& key) const {
    const QList<Line> lines = load(fileName_).lines;
    return findKey(lines, findSection(lines, section), key) >= 0;
}

void TIniFile::WriteString(const QByteArray& section, const QByteArray& key,
                           const QByteArray& value) {
    Loaded loaded = held_ ? Loaded{parse(*held_), true, QString()} : load(fileName_);
    // Rewriting a file we could not read would throw its other settings away.
    if (!loaded.error.isEmpty())
        failWrite(entryName(section, key), QStringLiteral("cannot read it first: ") + loaded.error);
    QList<Line>& lines = loaded.lines;
    const auto body = findSection(lines, section);
    const qsizetype at = findKey(lines, body, key);
    Line entry;
    entry.kind = Line::Key;
    // An existing line is replaced whole, so the key takes the caller's spelling and any blanks
    // around "=" go.
    entry.text = key + '=' + value;
    if (at >= 0) {
        lines[at] = entry;
    } else if (body.first >= 0) {
        // After the section's last non-blank line, so blank separators stay put.
        qsizetype insertAt = body.second;
        // With the header at 0, keys at 1 and 2, a blank line at 3 and the next section at 4, body
        // is {1, 4}: insertAt steps from 4 to 3, and the new key lands before the blank line. In a
        // section of blank lines alone it stops right below the header.
        while (insertAt > body.first && trimBlanks(lines[insertAt - 1].text).isEmpty())
            --insertAt;
        lines.insert(insertAt, entry);
    } else {
        // The new lines can go without a name: from here on only text is used, and the next call
        // parses the bytes afresh.
        Line header;
        header.kind = Line::Section;
        header.text = '[' + section + ']';
        lines.append(header);
        lines.append(entry);
    }

    QByteArray bytes;
    // Whatever line ends the file had, they come out as CR LF, and the last line gets one even if
    // it had none.
    for (const Line& line : lines)
        bytes += line.text + "\r\n";
    if (holding_)
        held_ = bytes;
    else
        replaceFile(entryName(section, key), bytes);
    qCDebug(lcSettings).noquote()
        << QStringLiteral("%1 %2 = '%3' %4 '%5'")
               .arg(holding_ ? QStringLiteral("Held") : QStringLiteral("Wrote"),
                    entryName(section, key), QString::fromLatin1(value),
                    holding_ ? QStringLiteral("for") : QStringLiteral("to"), fileName_);
}

// holding_ stays set after UpdateFile, so later writes are held too and need another UpdateFile to
// reach the file.
void TIniFile::HoldWrites() {
    holding_ = true;
}

void TIniFile::UpdateFile() {
    if (!held_) return; // nothing was written
    replaceFile(QStringLiteral("every held key"), *held_);
    qCDebug(lcSettings).noquote() << QStringLiteral("Wrote every held key to '%1'").arg(fileName_);
}

// entry only names the write in the log; the exception carries the path and the cause.
void TIniFile::replaceFile(const QString& entry, const QByteArray& bytes) const {
    if (const std::optional<FileReplaceFailure> failure = ReplaceFileContent(fileName_, bytes))
        failWrite(entry, failure->cause);
}

void TIniFile::failWrite(const QString& entry, const QString& cause) const {
    qCDebug(lcSettings).noquote()
        << QStringLiteral("Writing %1 to '%2': %3").arg(entry, fileName_, cause);
    throw EIniFileException(QStringLiteral("Unable to write to %1: %2").arg(fileName_, cause));
}

void TIniFile::WriteInteger(const QByteArray& section, const QByteArray& key, int32_t value) {
    WriteString(section, key, IntToStr(value));
}

void TIniFile::WriteBool(const QByteArray& section, const QByteArray& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

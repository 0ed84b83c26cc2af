#include "platform/files/file_names.h"

#include <QDir>
#include <QStringList>
#include <cstdlib>
#include <dirent.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Byte b (0x80 to 0xFF) that is no part of UTF-8 stands as U+DC00 + b.
constexpr char16_t EscapeBase = 0xDC00;

bool isEscape(char16_t unit) {
    return unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF;
}

// The length of the well-formed UTF-8 sequence at p (1 to 4), or 0 when the
// byte there starts none: no overlong forms, no surrogates, nothing past
// U+10FFFF, as Qt's own check.
int sequenceLength(const uchar* p, const uchar* end) {
    const uchar lead = *p;
    if (lead < 0x80) return 1;
    int length;
    char32_t least;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, least = 0x10000;
    } else {
        return 0;
    }
    if (end - p < length) return 0;
    char32_t c = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

// The one entry of folder that Qt shows as shown; none when there is no
// such entry or more than one.
std::optional<QByteArray> onlyEntryShownAs(const QByteArray& folder, const QString& shown) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return std::nullopt;
    std::optional<QByteArray> found;
    int matches = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (QString::fromUtf8(entry->d_name) != shown) continue;
        found = QByteArray(entry->d_name);
        ++matches;
    }
    ::closedir(dir);
    return matches == 1 ? found : std::nullopt;
}

} // namespace

QString DecodeFileName(const QByteArray& bytes) {
    if (bytes.isValidUtf8()) return QString::fromUtf8(bytes);
    QString name;
    name.reserve(bytes.size());
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const uchar* end = p + bytes.size();
    while (p < end) {
        const int length = sequenceLength(p, end);
        if (length == 0) {
            name += QChar(char16_t(EscapeBase + *p++));
            continue;
        }
        name += QString::fromUtf8(reinterpret_cast<const char*>(p), length);
        p += length;
    }
    return name;
}

QByteArray EncodeFileName(const QString& name) {
    const char16_t* units = reinterpret_cast<const char16_t*>(name.utf16());
    QByteArray bytes;
    qsizetype plain = 0; // where the run of text not yet encoded starts
    for (qsizetype i = 0; i < name.size(); ++i) {
        // A low surrogate after a high one is half of a character, not a byte.
        if (!isEscape(units[i]) || (i > 0 && QChar::isHighSurrogate(units[i - 1]))) continue;
        bytes += QStringView(name).mid(plain, i - plain).toUtf8();
        bytes += char(units[i] - EscapeBase);
        plain = i + 1;
    }
    if (plain == 0) return name.toUtf8();
    bytes += QStringView(name).mid(plain).toUtf8();
    return bytes;
}

QString AbsoluteFileName(const QString& name) {
    if (name.startsWith(QLatin1Char('/'))) return QDir::cleanPath(name);
    char* current = ::getcwd(nullptr, 0);
    const QString folder = DecodeFileName(QByteArray(current ? current : "/"));
    std::free(current);
    return QDir::cleanPath(name.isEmpty() ? folder : folder + QLatin1Char('/') + name);
}

QString RecoverFileName(const QString& name) {
    if (!name.contains(QChar::ReplacementCharacter)) return name;
    const QStringList parts = name.split(QLatin1Char('/'));
    QByteArray path;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) path += '/';
        QByteArray part = EncodeFileName(parts[i]);
        struct stat st {};
        if (parts[i].contains(QChar::ReplacementCharacter) &&
            ::lstat((path + part).constData(), &st) != 0) {
            if (auto found = onlyEntryShownAs(path.isEmpty() ? QByteArray(".") : path, parts[i]))
                part = *found;
        }
        path += part;
    }
    return DecodeFileName(path);
}

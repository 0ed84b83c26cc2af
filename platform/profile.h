#pragma once
// TIniFile: the settings store, an INI file of 8-bit text with CR LF lines.
// Each call reads or rewrites the file; nothing is cached between calls.
// Section and key names match without regard to case. A write replaces the
// file in one step (new file renamed into place), so a crash or a full disk
// never leaves a truncated settings file; other sections, keys and lines
// survive a write. Each read and write, and why one failed, goes to the
// developer log varnolt.settings.

#include <QByteArray>
#include <QString>
#include <cstdint>

class TIniFile {
public:
    explicit TIniFile(QString fileName);

    const QString& FileName() const { return fileName_; }

    // The key's value: blanks around it removed, one pair of matching quotes
    // (" or ') removed, at most 2047 characters. The default when the file,
    // the section or the key is missing; a key with nothing after "=" gives "".
    QByteArray ReadString(const QByteArray& section, const QByteArray& key,
                          const QByteArray& fallback) const;
    // Decimal or hexadecimal ("$", "x", "0x" prefixes); the default for
    // anything else, the empty text and numbers beyond 32 bits included.
    int32_t ReadInteger(const QByteArray& section, const QByteArray& key, int32_t fallback) const;
    // An integer with default 1 or 0; any value other than 0 is true.
    bool ReadBool(const QByteArray& section, const QByteArray& key, bool fallback) const;

    // Throw EIniFileException "Unable to write to <path>" when the file
    // cannot be written; the file is then as it was.
    void WriteString(const QByteArray& section, const QByteArray& key, const QByteArray& value);
    void WriteInteger(const QByteArray& section, const QByteArray& key, int32_t value);
    void WriteBool(const QByteArray& section, const QByteArray& key, bool value);

private:
    // Logs why, then throws "Unable to write to <path>".
    [[noreturn]] void failWrite(const QString& entry, const QString& cause) const;

    QString fileName_;
};

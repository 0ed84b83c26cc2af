#pragma once
// TIniFile: the settings store, an INI file of 8-bit text with CR LF lines.
// Each call reads or rewrites the file; nothing is cached between calls.
// Section and key names match without regard to case. A write replaces the
// file in one step (a new file, synced to disk, renamed into place), so a
// crash or a full disk never leaves a truncated settings file; other
// sections, keys and lines survive a write. Each read and write, and why one failed, goes to the
// developer log varnolt.settings.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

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
    // The file holds the key in the section, whatever its value.
    bool ValueExists(const QByteArray& section, const QByteArray& key) const;

    // Throw EIniFileException "Unable to write to <path>: <cause>" when the
    // file cannot be written; the file is then as it was, byte for byte.
    void WriteString(const QByteArray& section, const QByteArray& key, const QByteArray& value);
    void WriteInteger(const QByteArray& section, const QByteArray& key, int32_t value);
    void WriteBool(const QByteArray& section, const QByteArray& key, bool value);

    // From here on, writes (and reads) go to a copy of the file held here;
    // UpdateFile writes the copy in one step, so many keys reach the file
    // all together or not at all. A failed UpdateFile throws as a write
    // does and keeps the copy, to be written again.
    void HoldWrites();
    void UpdateFile();

private:
    // Logs why, then throws "Unable to write to <path>: <cause>".
    [[noreturn]] void failWrite(const QString& entry, const QString& cause) const;
    void replaceFile(const QString& entry, const QByteArray& bytes) const;

    QString fileName_;
    bool holding_ = false;
    std::optional<QByteArray> held_; // the file as it would be; from the first held write
};

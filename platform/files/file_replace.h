#pragma once
// A file's whole content replaced in one step: the bytes go to a new file
// beside it, which takes the old one's place only once every byte is written
// and synced to disk. On any failure the old file stays as it was, byte for
// byte, and the new one is removed.

#include <QByteArray>
#include <QByteArrayView>
#include <QSaveFile>
#include <QString>

#include <optional>

struct FileReplaceFailure {
    bool created = false; // the new file was made; a write, the sync or the rename failed
    QString cause;        // the system's reason, e.g. "No space left on device"
};

// Nothing on success.
std::optional<FileReplaceFailure> ReplaceFileContent(const QString& path, const QByteArray& bytes);

// The same, piece by piece, for a content too large to be copied whole
// first: Write as often as needed, then Commit. The pieces are gathered into
// writes of a fixed size. After the first failure nothing more is written.
class TFileReplacement {
public:
    explicit TFileReplacement(const QString& path);
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    void Write(QByteArrayView bytes);
    // Nothing on success: the file holds every byte written.
    std::optional<FileReplaceFailure> Commit();

private:
    void flush();

    QSaveFile file_;
    QByteArray buffer_;
    std::optional<FileReplaceFailure> failure_;
};

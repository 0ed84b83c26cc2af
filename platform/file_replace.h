#pragma once
// A file's whole content replaced in one step: the bytes go to a new file
// beside it, which takes the old one's place only once every byte is written
// and synced to disk. On any failure the old file stays as it was, byte for
// byte, and the new one is removed.

#include <QByteArray>
#include <QString>

#include <optional>

struct FileReplaceFailure {
    bool created = false; // the new file was made; a write, the sync or the rename failed
    QString cause;        // the system's reason, e.g. "No space left on device"
};

// Nothing on success.
std::optional<FileReplaceFailure> ReplaceFileContent(const QString& path, const QByteArray& bytes);

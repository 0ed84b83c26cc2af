#include "platform/file_replace.h"

#include <QSaveFile>

#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace {

QString errnoText(int error) {
    return QString::fromStdString(std::generic_category().message(error));
}

// Every byte, however many calls the system takes; the errno of a failure.
int writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        data += n;
        size -= n;
    }
    return 0;
}

} // namespace

std::optional<FileReplaceFailure> ReplaceFileContent(const QString& path, const QByteArray& bytes) {
    // QSaveFile names the new file, gives it the old one's permissions and
    // renames it; the writes and the sync are done here, on its descriptor,
    // because QSaveFile renames after a flush that failed and ignores a
    // failed sync. Until commit the old file is untouched; a QSaveFile that
    // goes without commit removes the new one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return FileReplaceFailure{false, file.errorString()};
    const int fd = file.handle();
    if (const int error = writeAll(fd, bytes.constData(), bytes.size()))
        return FileReplaceFailure{true, errnoText(error)};
    if (::fsync(fd) != 0) return FileReplaceFailure{true, errnoText(errno)};
    if (!file.commit()) return FileReplaceFailure{true, file.errorString()};
    return std::nullopt;
}

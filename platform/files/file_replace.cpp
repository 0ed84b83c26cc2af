#include "platform/files/file_replace.h"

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

// Pieces are gathered up to this many bytes before they are written.
constexpr qsizetype WriteSize = 256 * 1024;

} // namespace

std::optional<FileReplaceFailure> ReplaceFileContent(const QString& path, const QByteArray& bytes) {
    TFileReplacement file(path);
    file.Write(bytes);
    return file.Commit();
}

// QSaveFile names the new file, gives it the old one's permissions and
// renames it; the writes and the sync are done here, on its descriptor,
// because QSaveFile renames after a flush that failed and ignores a failed
// sync. Until commit the old file is untouched; a QSaveFile that goes
// without commit removes the new one.
TFileReplacement::TFileReplacement(const QString& path) : file_(path) {
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        failure_ = FileReplaceFailure{false, file_.errorString()};
}

void TFileReplacement::Write(QByteArrayView bytes) {
    if (failure_) return;
    if (buffer_.size() + bytes.size() > WriteSize) {
        flush();
        if (failure_) return;
    }
    if (bytes.size() >= WriteSize) {
        if (const int error = writeAll(file_.handle(), bytes.data(), bytes.size()))
            failure_ = FileReplaceFailure{true, errnoText(error)};
        return;
    }
    if (buffer_.capacity() < WriteSize) buffer_.reserve(WriteSize);
    buffer_.append(bytes);
}

void TFileReplacement::flush() {
    if (failure_ || buffer_.isEmpty()) return;
    if (const int error = writeAll(file_.handle(), buffer_.constData(), buffer_.size()))
        failure_ = FileReplaceFailure{true, errnoText(error)};
    buffer_.resize(0); // keeps its room for the next pieces
}

std::optional<FileReplaceFailure> TFileReplacement::Commit() {
    flush();
    if (failure_) return failure_;
    if (::fsync(file_.handle()) != 0) return FileReplaceFailure{true, errnoText(errno)};
    if (!file_.commit()) return FileReplaceFailure{true, file_.errorString()};
    return std::nullopt;
}

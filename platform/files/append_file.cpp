/*
 * Adds bytes to the end of a regular file through a bare descriptor. Open must have succeeded
 * before Write, TakeBack or Sync, which use fd_ unchecked. After a failed Write, PartWritten gives
 * the count that TakeBack needs to remove the incomplete piece.
 */
#include "platform/files/append_file.h"

#include "platform/base/exceptions.h"
#include "platform/files/file_names.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void refuse(const QString& path, const QString& cause) {
    throw EFCreateError(QStringLiteral("Cannot create file %1: %2").arg(path, cause));
}

} // namespace

TAppendFile::~TAppendFile() {
    Close();
}

void TAppendFile::Open(const QString& path) {
    Close();
    const QByteArray name = EncodeFileName(path);
    const int fd = ::open(name.constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    struct stat st {};
    if (fd < 0) {
        const int error = errno;
        // A FIFO without a reader refuses a writer that does not wait.
        if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            refuse(path, QStringLiteral("Not a regular file"));
        refuse(path, qt_error_string(error));
    }
    // Checks the opened descriptor, not the path, which could name another file by now.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        refuse(path, QStringLiteral("Not a regular file"));
    }
    fd_ = fd;
    fileName_ = path;
    error_.clear();
}

bool TAppendFile::Write(QByteArrayView bytes) {
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    partWritten_ = 0;
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail();
        p += n;
        left -= n;
        partWritten_ += n;
    }
    return true;
}

bool TAppendFile::TakeBack(qsizetype n) {
    struct stat st {};
    if (n <= 0) return true;
    if (::fstat(fd_, &st) != 0) return false;
    // Cuts from the current size and stops at zero: taking 4 off 10 bytes leaves 6, taking 15
    // leaves 0. O_APPEND puts the next write at the new end.
    return ::ftruncate(fd_, st.st_size > n ? st.st_size - n : 0) == 0;
}

bool TAppendFile::Sync() {
    return ::fdatasync(fd_) == 0 || fail();
}

void TAppendFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    // Marks the object closed, so that the destructor or another Close does not close a reused
    // descriptor number.
    fd_ = -1;
}

// Reads errno, so it has to run straight after the call that failed.
bool TAppendFile::fail() {
    error_ = qt_error_string(errno);
    return false;
}

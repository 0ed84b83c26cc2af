/*
 * Appends bytes to one file straight through its descriptor, with no buffer in between. Write and
 * Sync report a failure by returning false with the system's text in error_, while Open throws.
 */
#include "platform/append_file.h"

#include "platform/exceptions.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

TAppendFile::~TAppendFile() {
    Close();
}

void TAppendFile::Open(const QString& path) {
    // Closing first means that a failed open leaves fd_ at -1, not on the previous file.
    Close();
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        throw EFCreateError(
            QStringLiteral("Cannot create file %1: %2").arg(path, qt_error_string(errno)));
    fd_ = fd;
    fileName_ = path;
    error_.clear();
}

bool TAppendFile::Write(QByteArrayView bytes) {
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd_, p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail();
        p += n;
        left -= n;
    }
    return true;
}

bool TAppendFile::Sync() {
    return ::fdatasync(fd_) == 0 || fail();
}

void TAppendFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool TAppendFile::fail() {
    error_ = qt_error_string(errno);
    return false;
}

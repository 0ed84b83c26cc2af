/*
 * Holds a folder through an open descriptor: Take opens and locks it without waiting, Release
 * closes it, and an fd_ of -1 means nothing is held.
 */
#include "platform/files/folder_lock.h"

#include "platform/files/file_names.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TFolderLock& TFolderLock::operator=(TFolderLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool TFolderLock::Take(const QString& Folder) {
    if (fd_ >= 0) return true;
    // O_CLOEXEC keeps a program started from this one from inheriting the descriptor and holding
    // the lock on.
    const int fd = ::open(EncodeFileName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void TFolderLock::Release() {
    if (fd_ < 0) return;
    ::close(fd_); // and the lock with it
    fd_ = -1;
}

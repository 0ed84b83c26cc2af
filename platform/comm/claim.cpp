#include "platform/comm/claim.h"

#include "platform/base/log.h"
#include "platform/files/file_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace comm {
namespace {

std::mutex folderMutex;
QString chosenFolder;

QByteArray resolved(const QByteArray& device) {
    char* real = ::realpath(device.constData(), nullptr);
    if (!real) return device;
    QByteArray path(real);
    ::free(real);
    return path;
}

// The pid a lock file names: ten ASCII digits (HDB UUCP), or the four binary
// bytes of the oldest form; 0 when it names none.
int lockPid(const QByteArray& content) {
    bool ok = false;
    const int pid = content.trimmed().toInt(&ok);
    if (ok) return pid;
    if (content.size() == 4) {
        int32_t binary;
        memcpy(&binary, content.constData(), 4);
        return binary;
    }
    return 0;
}

bool alive(int pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

QByteArray readSmall(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.read(64);
}

// What a lock file holds. Only a regular file is read: a FIFO put in its
// name would hold a plain open for good, a link would lead anywhere. It is
// opened without following a link and without waiting, and looked at again
// once open, in case it was swapped in between.
struct LockRead {
    QByteArray content;
    QString notALock; // what stands in the lock's name instead; empty when nothing odd
};

LockRead readLock(const QString& path) {
    LockRead lock;
    const QByteArray name = EncodeFileName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) return lock;
    if (!S_ISREG(st.st_mode)) {
        lock.notALock = fileKind(st.st_mode);
        return lock;
    }
    const int fd =
        ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A link swapped in after the look fails with ELOOP.
        if (::lstat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            lock.notALock = fileKind(st.st_mode);
        return lock; // a lock we may not read names nobody, as it always did
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        lock.notALock = fileKind(st.st_mode);
    } else {
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) lock.content = QByteArray(buffer, n);
    }
    ::close(fd);
    return lock;
}

CommErrorInfo notALock(const QString& path, const QString& kind) {
    CommErrorInfo error =
        ownError(ERROR_ACCESS_DENIED,
                 QStringLiteral("the lock file '%1' is %2, not a regular file").arg(path, kind));
    error.lockFile = path;
    error.lockFileKind = kind;
    return error;
}

CommErrorInfo heldBy(int pid, const char* call) {
    CommErrorInfo error = errnoError(EBUSY, call);
    error.holderPid = pid;
    error.holderName = processName(pid);
    return error;
}

// The pty index a /dev/ptmx descriptor stands for; -1 for any other.
int ptyIndexOf(const QString& fdinfo) {
    QFile file(fdinfo);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("tty-index:")) return line.mid(10).trimmed().toInt();
    return -1;
}

} // namespace

QString fileKind(unsigned mode) {
    if (S_ISREG(mode)) return QStringLiteral("a regular file");
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISLNK(mode)) return QStringLiteral("a symbolic link");
    if (S_ISFIFO(mode)) return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    return QStringLiteral("no regular file");
}

QString lockFolder() {
    std::lock_guard lock(folderMutex);
    return chosenFolder.isEmpty() ? QStringLiteral("/var/lock") : chosenFolder;
}

void setLockFolder(const QString& folder) {
    std::lock_guard lock(folderMutex);
    chosenFolder = folder;
}

QString lockFileName(const QByteArray& device) {
    QByteArray path = resolved(device);
    if (path.startsWith("/dev/"))
        path = path.mid(5).replace('/', '_');
    else
        path = path.mid(path.lastIndexOf('/') + 1);
    return QStringLiteral("LCK..") + DecodeFileName(path);
}

QString processName(int pid) {
    return QString::fromLocal8Bit(readSmall(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed());
}

DeviceHolder processUsing(const QByteArray& device) {
    struct stat target {};
    if (::stat(device.constData(), &target) != 0 || !S_ISCHR(target.st_mode)) return {};
    // A pty slave's other end is the ptmx descriptor whose index is its number.
    const QByteArray path = resolved(device);
    int ptyIndex = -1;
    if (path.startsWith("/dev/pts/")) ptyIndex = path.mid(9).toInt();

    DIR* proc = ::opendir("/proc");
    if (!proc) return {};
    const int self = ::getpid();
    DeviceHolder found;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end || pid == self) continue;
        const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
        DIR* fds = ::opendir(fdDir.toLocal8Bit().constData());
        if (!fds) continue; // gone, or not ours to look at
        bool uses = false, otherEnd = false;
        while (dirent* fd = ::readdir(fds)) {
            if (fd->d_name[0] == '.') continue;
            const QByteArray link =
                (fdDir + QLatin1Char('/') + QLatin1String(fd->d_name)).toLocal8Bit();
            struct stat st {};
            if (::stat(link.constData(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
            if (st.st_rdev == target.st_rdev)
                uses = true;
            else if (ptyIndex >= 0 && major(st.st_rdev) == 5 && minor(st.st_rdev) == 2 &&
                     ptyIndexOf(QStringLiteral("/proc/%1/fdinfo/%2")
                                    .arg(pid)
                                    .arg(QLatin1String(fd->d_name))) == ptyIndex)
                otherEnd = true;
        }
        ::closedir(fds);
        if (uses && !otherEnd) {
            found.pid = int(pid);
            found.name = processName(found.pid);
            break;
        }
    }
    ::closedir(proc);
    return found;
}

DeviceHolder flockHolder(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    // "1: FLOCK  ADVISORY  WRITE 1234 00:05:3 0 EOF", the device's major and
    // minor in hex.
    const QByteArray id = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(qulonglong(st.st_ino));
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "FLOCK" || fields[5] != id) continue;
        DeviceHolder holder;
        holder.pid = fields[4].toInt();
        holder.name = processName(holder.pid);
        return holder;
    }
    return {};
}

CommErrorInfo DeviceLock::take(const QByteArray& device) {
    release();
    const QString folder = lockFolder();
    const QString path = folder + QLatin1Char('/') + lockFileName(device);
    const QByteArray own = QByteArray::number(::getpid()).rightJustified(10, ' ') + '\n';
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Written whole under a name of its own, then linked into place: the
        // link fails when the lock exists, so two takers never both win.
        QByteArray temp = EncodeFileName(folder) + "/LCK.varnolt.XXXXXX";
        const int fd = ::mkstemp(temp.data());
        if (fd < 0) {
            const int error = errno;
            // Not ours to write: go on without a lock file, but a live one
            // that someone else wrote still keeps us out.
            const LockRead held = readLock(path);
            if (!held.notALock.isEmpty()) return notALock(path, held.notALock);
            const int pid = lockPid(held.content);
            if (alive(pid) && pid != ::getpid()) return heldBy(pid, "lock file");
            qCDebug(lcSerial).noquote() << QStringLiteral("No lock file for '%1': %2")
                                               .arg(QString::fromLocal8Bit(device),
                                                    errnoError(error, "mkstemp").describe());
            return CommErrorInfo();
        }
        const bool written = ::write(fd, own.constData(), size_t(own.size())) == own.size();
        ::fchmod(fd, 0644);
        ::close(fd);
        const bool linked =
            written && ::link(temp.constData(), EncodeFileName(path).constData()) == 0;
        const int linkError = errno;
        ::unlink(temp.constData());
        if (linked) {
            path_ = path;
            return CommErrorInfo();
        }
        if (!written || linkError != EEXIST)
            return CommErrorInfo(); // no lock, but no holder either
        const LockRead held = readLock(path);
        if (!held.notALock.isEmpty()) return notALock(path, held.notALock);
        const int pid = lockPid(held.content);
        if (alive(pid) && pid != ::getpid()) return heldBy(pid, "lock file");
        // Its process is gone: the lock is stale and taken over.
        qCDebug(lcSerial).noquote()
            << QStringLiteral("Taking over the stale lock file '%1' of process %2")
                   .arg(path)
                   .arg(pid);
        ::unlink(EncodeFileName(path).constData());
    }
    return CommErrorInfo();
}

void DeviceLock::release() {
    if (path_.isEmpty()) return;
    const LockRead own = readLock(path_);
    if (own.notALock.isEmpty() && lockPid(own.content) == ::getpid())
        ::unlink(EncodeFileName(path_).constData());
    path_.clear();
}

} // namespace comm

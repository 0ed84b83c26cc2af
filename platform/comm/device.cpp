#include "platform/comm/device.h"

#include "platform/comm/own_ports.h"

#include "platform/comm/line.h"
#include "platform/files/app_files.h"
#include "platform/files/file_names.h"
#include "platform/files/profile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace comm {

QByteArray devicePathFor(LPCSTR name) {
    static const QByteArray prefix = "\\\\.\\COM";
    const QByteArray text(name ? name : "");
    if (!text.toUpper().startsWith(prefix)) return QByteArray();
    const QByteArray digits = text.mid(prefix.size());
    if (digits.isEmpty() || digits.size() > 3) return QByteArray();
    for (char c : digits)
        if (c < '0' || c > '9') return QByteArray();
    const int number = digits.toInt();
    if (number < 1 || number > 9) return QByteArray();

    const TIniFile settings(SettingsFileName());
    const QByteArray mapped = settings.ReadString("Ports", "COM" + digits, QByteArray());
    if (!mapped.isEmpty()) return mapped;
    return "/dev/ttyS" + QByteArray::number(number - 1);
}

DeviceAccess deviceAccess(const QByteArray& path) {
    DeviceAccess access;
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) return access;
    access.known = true;
    access.mode = st.st_mode & 07777;
    access.gid = st.st_gid;
    // getpwuid_r and getgrgid_r: the port opens on whichever thread asks.
    std::vector<char> buffer(16384);
    passwd user{};
    passwd* userFound = nullptr;
    getpwuid_r(st.st_uid, &user, buffer.data(), buffer.size(), &userFound);
    access.owner =
        userFound ? QString::fromLocal8Bit(userFound->pw_name) : QString::number(st.st_uid);
    group entry{};
    group* groupFound = nullptr;
    getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &groupFound);
    access.group =
        groupFound ? QString::fromLocal8Bit(groupFound->gr_name) : QString::number(st.st_gid);
    char real[PATH_MAX];
    if (::realpath(path.constData(), real)) {
        access.path = DecodeFileName(real);
        access.name = access.path.section(QLatin1Char('/'), -1);
    }
    return access;
}

namespace {

CommErrorInfo refuse(int handle, CommErrorInfo error) {
    if (handle >= 0) ::close(handle);
    return error;
}

CommErrorInfo claimedFailure(CommErrorInfo error, const QByteArray& path) {
    error.device = DecodeFileName(path);
    if (error.error == EACCES || error.error == EPERM) error.access = deviceAccess(path);
    return error;
}

// Why a path that does not open is no serial device, when it leads to
// something other than a device: a folder, a socket (whose open says "No
// such device or address"). Anything else keeps what open said.
CommErrorInfo openFailure(const QByteArray& path, int error) {
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return errnoError(error, "open");
    CommErrorInfo notSerial = errnoError(ENOTTY, "open");
    notSerial.text = QStringLiteral("%1, not a device").arg(fileKind(st.st_mode));
    return notSerial;
}

CommErrorInfo openClaimed(const QByteArray& path, int& fd, DeviceLock& lock) {
    if (path.isEmpty()) return ownError(ERROR_FILE_NOT_FOUND);
    // One of our own windows has it: said before the exclusive open would
    // say only "busy".
    if (struct stat st{}; ::stat(path.constData(), &st) == 0 && S_ISCHR(st.st_mode)) {
        QString holder;
        if (ownHolder(st.st_rdev, holder)) {
            CommErrorInfo error = errnoError(EBUSY, "open");
            error.heldHere = true;
            error.holderWindow = holder;
            return error;
        }
    }
    const int handle = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) return openFailure(path, errno);

    LineSettings line;
    // ENOTTY: not a tty at all.
    if (CommErrorInfo error = readLineSettings(handle, line); error.failed())
        return refuse(handle, error);
    // Another program that has the device open keeps it, lock or no lock:
    // two readers of one line would each get part of the bytes.
    if (const DeviceHolder holder = processUsing(path); holder.pid) {
        CommErrorInfo error = errnoError(EBUSY, "open");
        error.holderPid = holder.pid;
        error.holderName = holder.name;
        return refuse(handle, error);
    }
    // TIOCEXCL alone does not keep root out; a lock on the open device does.
    if (flock(handle, LOCK_EX | LOCK_NB) != 0) {
        CommErrorInfo error = errnoError(errno, "flock");
        const DeviceHolder holder = flockHolder(handle);
        error.holderPid = holder.pid;
        error.holderName = holder.name;
        return refuse(handle, error);
    }
    if (CommErrorInfo error = lock.take(path); error.failed()) return refuse(handle, error);
    ioctl(handle, TIOCEXCL);
    if (CommErrorInfo error = makeLineRaw(handle); error.failed()) {
        lock.release();
        return refuse(handle, error);
    }
    // Bytes the device sent before we opened it are not ours.
    tcflush(handle, TCIOFLUSH);
    if (struct stat st{}; ::fstat(handle, &st) == 0) claimOwnPort(st.st_rdev);
    fd = handle;
    return CommErrorInfo();
}

} // namespace

CommErrorInfo openDevice(const QByteArray& path, int& fd, DeviceLock& lock) {
    fd = -1;
    const CommErrorInfo error = openClaimed(path, fd, lock);
    return error.failed() ? claimedFailure(error, path) : error;
}

void flushOutput(int fd) {
    // A pty hands what it takes to the other side at once (its output queue
    // reads 0): a flush would take unread bytes from the reader there.
    if (outputQueued(fd) > 0) tcflush(fd, TCOFLUSH);
}

void closeDevice(int fd, DeviceLock& lock) {
    if (struct stat st{}; ::fstat(fd, &st) == 0) releaseOwnPort(st.st_rdev);
    flushOutput(fd);
    ioctl(fd, TIOCNXCL);
    ::close(fd);
    lock.release();
}

} // namespace comm

/*
 * Turns a COM name into a tty path and opens that tty as an exclusively held raw line. A name that
 * leads nowhere gives an empty path, which openDevice answers with ERROR_FILE_NOT_FOUND before any
 * system call. A descriptor from openDevice goes back through closeDevice, which also ends the
 * exclusive mode.
 */
#include "platform/comm_device.h"

#include "platform/app_files.h"
#include "platform/comm_line.h"
#include "platform/profile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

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
    // The key keeps the digits as given, the fallback uses their value: COM3 without an entry
    // becomes /dev/ttyS2.
    const QByteArray mapped = settings.ReadString("Ports", "COM" + digits, QByteArray());
    if (!mapped.isEmpty()) return mapped;
    return "/dev/ttyS" + QByteArray::number(number - 1);
}

CommErrorInfo openDevice(const QByteArray& path, int& fd) {
    fd = -1;
    if (path.isEmpty()) return ownError(ERROR_FILE_NOT_FOUND);
    // O_NONBLOCK keeps the open from waiting for a carrier signal.
    const int handle = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) return errnoError(errno, "open");

    LineSettings line;
    CommErrorInfo error = readLineSettings(handle, line); // ENOTTY: not a tty at all
    // TIOCEXCL alone does not keep root out; a lock on the open device does.
    if (!error.failed() && flock(handle, LOCK_EX | LOCK_NB) != 0)
        error = errnoError(errno, "flock");
    if (!error.failed()) {
        // Set only once the lock is held, so a refused open leaves the other holder's tty mode
        // alone.
        ioctl(handle, TIOCEXCL);
        error = makeLineRaw(handle);
    }
    if (error.failed()) {
        ::close(handle);
        return error;
    }
    // Bytes the device sent before we opened it are not ours.
    tcflush(handle, TCIOFLUSH);
    fd = handle;
    return CommErrorInfo();
}

void closeDevice(int fd) {
    tcflush(fd, TCOFLUSH);
    ioctl(fd, TIOCNXCL);
    ::close(fd);
}

} // namespace comm

#include "session/serial_failure.h"

#include "platform/comm/remote_connect.h"

#include <cerrno>

namespace {

// A path no wider than a box should be: a long one keeps its two ends.
QString shortened(const QString& path) {
    constexpr qsizetype Most = 100;
    if (path.size() <= Most) return path;
    qsizetype head = Most / 2, tail = Most - 1 - head;
    if (path.at(head - 1).isHighSurrogate()) --head; // whole characters only
    if (path.at(path.size() - tail).isLowSurrogate()) --tail;
    return path.left(head) + QChar(0x2026) + path.right(tail);
}

QString device(const CommErrorInfo& cause) {
    return cause.device.isEmpty() ? QString() : QStringLiteral(": ") + shortened(cause.device);
}

// What would let the user in: joining the device's group where that group
// may read and write it (never root's: that would hand over the system);
// otherwise who owns it and how, and a udev rule that gives it to dialout.
QString permissionHint(const DeviceAccess& access) {
    if (!access.known) return QString();
    const bool groupReadsAndWrites = (access.mode & 060) == 060;
    if (groupReadsAndWrites && access.gid != 0)
        return QStringLiteral("\nJoin the group %1 (sudo usermod -aG %1 $USER), then log in again.")
            .arg(access.group);
    QString text = QStringLiteral("\nIt belongs to %1:%2 with mode %3.")
                       .arg(access.owner, access.group)
                       .arg(access.mode, 4, 8, QLatin1Char('0'));
    // udev makes the devices under /dev but not the pseudo-terminals, which
    // belong to the program that made them.
    if (access.name.isEmpty() || access.path.startsWith(QStringLiteral("/dev/pts/"))) return text;
    text += QStringLiteral("\nA udev rule gives it to the group dialout, one line in "
                           "/etc/udev/rules.d/99-serial.rules:\n"
                           "KERNEL==\"%1\", GROUP=\"dialout\", MODE=\"0660\"\n"
                           "Then plug it in again (or run sudo udevadm trigger), join the group "
                           "(sudo usermod -aG dialout $USER) and log in again.")
                .arg(access.name);
    return text;
}

QString why(const CommErrorInfo& cause) {
    // A serial port on another machine: the cause names the server and
    // says what it did (not found, refused, no answer, hung up).
    if (comm::isRemoteName(cause.device.toUtf8())) return cause.text;
    if (!cause.lockFile.isEmpty())
        return QStringLiteral("Locked by a lock file that is not a regular file%1\n%2 is %3.")
            .arg(device(cause), shortened(cause.lockFile), cause.lockFileKind);
    switch (cause.error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("Permission denied%1").arg(device(cause)) +
               permissionHint(cause.access);
    case ENOTTY:
        return QStringLiteral("Not a serial device%1").arg(device(cause));
    case EBUSY:
    case EWOULDBLOCK: {
        if (cause.heldHere) {
            QString text = QStringLiteral("In use by another window%1").arg(device(cause));
            if (!cause.holderWindow.isEmpty())
                text += QStringLiteral("\nHeld by the window \"%1\".").arg(cause.holderWindow);
            return text;
        }
        QString text = QStringLiteral("In use by another program%1").arg(device(cause));
        if (cause.holderPid > 0) {
            const QString name =
                cause.holderName.isEmpty() ? QStringLiteral("a program") : cause.holderName;
            text += QStringLiteral("\nHeld by %1 (process %2).").arg(name).arg(cause.holderPid);
        }
        return text;
    }
    default:
        break;
    }
    if (cause.code == ERROR_FILE_NOT_FOUND)
        return QStringLiteral("No such device%1").arg(device(cause));
    if (cause.code == ERROR_ACCESS_DENIED)
        return QStringLiteral("In use by another program%1").arg(device(cause));
    return cause.device.isEmpty()
               ? cause.describe()
               : shortened(cause.device) + QStringLiteral(": ") + cause.describe();
}

} // namespace

QString SerialFailureText(int Port, const CommErrorInfo& Cause) {
    const QString first = QStringLiteral("Cannot connect to RS232 port %1").arg(Port);
    return Cause.failed() ? first + QLatin1Char('\n') + why(Cause) : first;
}

#include "session/serial_failure.h"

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

QString why(const CommErrorInfo& cause) {
    if (!cause.lockFile.isEmpty())
        return QStringLiteral("Locked by a lock file that is not a regular file%1\n%2 is %3.")
            .arg(device(cause), shortened(cause.lockFile), cause.lockFileKind);
    switch (cause.error) {
    case EACCES:
    case EPERM: {
        const QString group =
            cause.deviceGroup.isEmpty() ? QStringLiteral("dialout") : cause.deviceGroup;
        return QStringLiteral("Permission denied%1\n"
                              "Join the group %2 (sudo usermod -aG %2 $USER), then log in again.")
            .arg(device(cause), group);
    }
    case ENOTTY:
        return QStringLiteral("Not a serial device%1").arg(device(cause));
    case EBUSY:
    case EWOULDBLOCK: {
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
    if (cause.code == ERROR_FILE_NOT_FOUND) return QStringLiteral("No such device%1").arg(device(cause));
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

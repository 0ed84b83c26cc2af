/*
 * Turns a failed system call or a refusal decided in the program into one record with code, errno
 * and text, and keeps the latest such record for each thread. errnoError and ownError only build a
 * record; nothing reaches lastCommError until setLastCommError stores it on the calling thread. A
 * failure recorded on one thread is therefore invisible to the others.
 */
#include "platform/comm/error.h"

#include <cerrno>
#include <cstring>

namespace {

thread_local CommErrorInfo lastError;

struct ErrnoCode {
    int error;
    DWORD code;
};

// Every errno not listed is a general failure.
const ErrnoCode kErrnoCodes[] = {
    {EACCES, ERROR_ACCESS_DENIED},  {EPERM, ERROR_ACCESS_DENIED},
    {EBUSY, ERROR_ACCESS_DENIED},   {EWOULDBLOCK, ERROR_ACCESS_DENIED}, // flock: another holder
    {ENOENT, ERROR_FILE_NOT_FOUND}, {ENOTDIR, ERROR_FILE_NOT_FOUND},
    {ENXIO, ERROR_FILE_NOT_FOUND},  {ENODEV, ERROR_FILE_NOT_FOUND},
    {EIO, ERROR_FILE_NOT_FOUND}, // a /dev/ttyS node with no UART behind it; a device that hung up
    {ENOTTY, ERROR_FILE_NOT_FOUND}, // not a tty at all
};

// strerror_r comes in two shapes (GNU and XSI); either way, the text.
[[maybe_unused]] const char* textOf(const char* result, const char*) {
    return result;
}
[[maybe_unused]] const char* textOf(int result, const char* buffer) {
    return result == 0 ? buffer : "unknown error";
}

QString codeText(DWORD code) {
    switch (code) {
    case ERROR_SUCCESS:
        return QString();
    case ERROR_FILE_NOT_FOUND:
        return QStringLiteral("no such device");
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("the device is held by another");
    case ERROR_INVALID_HANDLE:
        return QStringLiteral("not an open port or event");
    case ERROR_GEN_FAILURE:
        return QStringLiteral("the device failed");
    case ERROR_INVALID_PARAMETER:
        return QStringLiteral("a value the call cannot take");
    case ERROR_OPERATION_ABORTED:
        return QStringLiteral("ended by a purge or a close");
    case ERROR_IO_INCOMPLETE:
        return QStringLiteral("still going on");
    case ERROR_IO_PENDING:
        return QStringLiteral("going on in the background");
    default:
        return QStringLiteral("error %1").arg(code);
    }
}

} // namespace

// An ownError record has neither call nor errno, so ERROR_FILE_NOT_FOUND without a text reads just
// "no such device".
QString CommErrorInfo::describe() const {
    QString line = call ? QString::fromLatin1(call) + QStringLiteral(": ") + text : text;
    if (error) line += QStringLiteral(" (errno %1)").arg(error);
    return line;
}

CommErrorInfo lastCommError() {
    return lastError;
}

namespace comm {

// EBUSY becomes ERROR_ACCESS_DENIED, while an unlisted errno such as EINVAL keeps the
// ERROR_GEN_FAILURE set first. Callers must pass errno before another call can overwrite it.
CommErrorInfo errnoError(int error, const char* call) {
    CommErrorInfo info;
    info.code = ERROR_GEN_FAILURE;
    for (const ErrnoCode& entry : kErrnoCodes)
        if (entry.error == error) info.code = entry.code;
    info.error = error;
    info.call = call;
    char buffer[256] = {};
    info.text = QString::fromLocal8Bit(textOf(strerror_r(error, buffer, sizeof buffer), buffer));
    return info;
}

// ERROR_SUCCESS gives an empty text and a record whose failed() is false.
CommErrorInfo ownError(DWORD code, QString text) {
    CommErrorInfo info;
    info.code = code;
    info.text = text.isEmpty() ? codeText(code) : std::move(text);
    return info;
}

void setLastCommError(CommErrorInfo error) {
    lastError = std::move(error);
}

} // namespace comm

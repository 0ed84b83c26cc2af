#pragma once
// Why a comm call failed. GetLastError gives the code that the serial
// component knows (ERROR_ACCESS_DENIED for a port in use, ...); beside it the
// stand-in keeps the cause: the system call that failed, its errno and the
// errno's text, or the stand-in's own reason where the system reported
// nothing (a name that leads to no device, a setting the device kept to
// itself). Nothing here is shown to the user; whoever makes a message of a
// failure can say why.

#include "platform/comm/types.h"

#include <QString>

// Who may use a device, as its inode says: kept when an open was refused
// for want of permission, so that the message can say what would help.
struct DeviceAccess {
    bool known = false; // false: the inode could not be read
    QString owner;      // the owner's user name, or the uid as a number
    QString group;      // the group's name, or the gid as a number
    unsigned gid = 0;
    unsigned mode = 0; // the permission bits, 0777 and above
    QString name;      // the device's own name, links followed: ttyUSB0 for a by-id link
    QString path;      // the device's own path, links followed: /dev/ttyUSB0
};

struct CommErrorInfo {
    DWORD code = ERROR_SUCCESS; // what GetLastError gives
    int error = 0;              // errno; 0 when the system reported none
    const char* call = nullptr; // the system call that failed, when one did
    QString text;               // the errno's text, or the stand-in's reason
    // What an open was about, where it is known: the device path, the
    // process that holds it (pid 0: none found), who may use it.
    QString device;
    int holderPid = 0;
    QString holderName;
    // Held by a port of this very program: the name of the window that
    // opened it (maybe empty).
    bool heldHere = false;
    QString holderWindow;
    DeviceAccess access;
    // A lock file in the device's name that is none (a FIFO, a link, a
    // folder put there): its path, and what it is instead ("a FIFO").
    QString lockFile;
    QString lockFileKind;

    bool failed() const { return code != ERROR_SUCCESS; }
    // One line: "flock: Resource temporarily unavailable (errno 11)".
    QString describe() const;
};

// The cause of the last failed comm call on the calling thread; its code is
// GetLastError's. After SetLastError(Code) it holds that code and no errno.
CommErrorInfo lastCommError();

namespace comm {

// The one translation of errno: the code the serial component knows, with
// the errno's text and the call that gave it.
CommErrorInfo errnoError(int error, const char* call);
// A failure the stand-in judged itself; without a text, the code's own.
CommErrorInfo ownError(DWORD code, QString text = QString());
// What lastCommError and GetLastError give from now on, on this thread.
void setLastCommError(CommErrorInfo error);

} // namespace comm

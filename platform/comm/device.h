#pragma once
// Where a comm device name leads, and how its device is opened.

#include "platform/comm/claim.h"
#include "platform/comm/error.h"

#include <QByteArray>

namespace comm {

// "\\.\COMn" leads to the value of key "COMn" in section "[Ports]" of the
// settings file when there is one, else to /dev/ttyS<n-1>; for n outside 1..9
// and for any other name, to nothing (empty).
QByteArray devicePathFor(LPCSTR name);

// Opens the tty at path for exclusive use, raw, both directions flushed, and
// claims it with a lock file: the descriptor, or the failure with the device
// named (a device that is not a tty fails in TCGETS2, and a folder or a
// socket fails as not a tty either, ENOTTY; one that another program holds,
// by a live lock file, an open descriptor or a flock, fails with
// ERROR_ACCESS_DENIED and that program where it can be found). A device that
// is someone else's is left as it was: its line settings untouched.
CommErrorInfo openDevice(const QByteArray& path, int& fd, DeviceLock& lock);

// Who may use the device at path: its owner, group and mode, and the
// device's own name behind any link; not known when it cannot be read.
DeviceAccess deviceAccess(const QByteArray& path);

// Drops what the device has still to send. A pty, whose other side already
// holds what it took, keeps it there.
void flushOutput(int fd);

// Gives the device up: output not yet sent is dropped first, so that closing
// never waits on flow control; then the lock file goes.
void closeDevice(int fd, DeviceLock& lock);

} // namespace comm

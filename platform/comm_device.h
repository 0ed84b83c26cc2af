#pragma once
// Where a comm device name leads, and how its device is opened.

#include "platform/comm_error.h"

#include <QByteArray>

namespace comm {

// "\\.\COMn" leads to the value of key "COMn" in section "[Ports]" of the
// settings file when there is one, else to /dev/ttyS<n-1>; for n outside 1..9
// and for any other name, to nothing (empty).
QByteArray devicePathFor(LPCSTR name);

// Opens the tty at path for exclusive use, raw, both directions flushed: the
// descriptor, or the failure (a device held by another fails in flock, one
// that is not a tty in TCGETS2).
CommErrorInfo openDevice(const QByteArray& path, int& fd);

// Gives the device up: output not yet sent is dropped first, so that closing
// never waits on flow control.
void closeDevice(int fd);

} // namespace comm

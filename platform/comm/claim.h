#pragma once
// Whether a serial device is someone else's: a UUCP lock file naming a live
// process (/var/lock/LCK..ttyUSB0), another process that has the device open
// (found in /proc), or a flock on it. A port we open is claimed with a lock
// file of our own while it is open, where the lock folder lets us write.

#include "platform/comm/error.h"

#include <QByteArray>
#include <QString>

namespace comm {

// What a file of this mode is, as a user reads it: "a FIFO", "a folder".
QString fileKind(unsigned mode);

// The folder of the lock files; /var/lock unless a test chose another.
QString lockFolder();
void setLockFolder(const QString& folder);

// "LCK..ttyUSB0" for /dev/ttyUSB0 and for any link to it (a by-id name);
// "LCK..pts_3" for /dev/pts/3.
QString lockFileName(const QByteArray& device);

// Another process that has the device open: not this one, and not one that
// holds the master side of a pseudo-terminal (the other end of the line).
struct DeviceHolder {
    int pid = 0; // 0: none found
    QString name;
};
DeviceHolder processUsing(const QByteArray& device);
// The process whose flock holds the open descriptor's device.
DeviceHolder flockHolder(int fd);
// The name a process runs under ("minicom"); empty when it cannot be read.
QString processName(int pid);

// A lock file held while a port is open.
class DeviceLock {
public:
    DeviceLock() = default;
    ~DeviceLock() { release(); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
    DeviceLock(DeviceLock&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

    // Refuses a device whose lock file names a live process (ERROR_ACCESS_
    // DENIED with the process), takes over one whose process is gone, and
    // writes our own. Anything but a regular file in the lock file's name (a
    // FIFO, a link, a folder) refuses the device too, naming what it is; it
    // is never followed nor waited on. A folder we may not write is no
    // failure: the port opens without a lock file.
    CommErrorInfo take(const QByteArray& device);
    // Removes our lock file, if it is still ours.
    void release();
    // The lock file we hold; empty when none.
    const QString& path() const { return path_; }

private:
    QString path_;
};

} // namespace comm

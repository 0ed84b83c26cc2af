#pragma once
// Which device each COM number leads to: the [Ports] section of the settings
// file, where the serial port looks its device up when it opens. The command
// line's --device and the dialog's device list both map through here. A
// device may be a serial port on another machine, "rfc2217://host:port":
// it is mapped as given (the scheme in small letters) once its name holds a
// host and a port; whether it answers is known when it opens.

#include <QString>

// The device COMn leads to now: its [Ports] entry, else /dev/ttyS<n-1>;
// empty for n outside 1..9.
QString PortDevicePath(int n);

// Maps COMn to the device at path (stored as given), the rest of the
// settings file kept as it was. Empty when written; otherwise why not, as
// one sentence for the user, and the file as it was.
QString MapPortToDevice(int n, const QString& path);

// Maps COMn to a device path the user typed (a relative one from the
// working folder), stored as its absolute path, as choosing it from a list
// does. Empty when mapped, or already so. Where nothing is at that path, one
// sentence says so and where COMn still leads, and nothing is written; so
// also when the file cannot be written.
QString MapPortToTypedDevice(int n, const QString& typed);

struct TDevicePort {
    int port = 0;  // n of COMn, 1 to 9; 0 when none could be had
    QString error; // why not, as one sentence for the user
};

// A device that a number already leads to (the same file by another path
// counts) keeps that number and nothing is written. Otherwise the first
// number without a key is mapped to the device's absolute path. A device
// that does not exist, nine numbers all taken, or a file that cannot be
// written: no number, and the file as it was.
TDevicePort MapDevicePort(const QString& Device);

#pragma once
// --device: the COM number that leads to a serial device through the
// [Ports] section of the settings file, where the serial port looks its
// device up when it opens.

#include <QString>

struct TDevicePort {
    int port = 0;  // n of COMn, 1 to 9; 0 when none could be had
    QString error; // why not, as one sentence for the user
};

// A device that a number already leads to (through its key, or as
// /dev/ttyS<n-1> for a number without one; the same file by another path
// counts) keeps that number and nothing is written. Otherwise the first
// number without a key is mapped to the device's absolute path, written to
// the settings file with everything else in it kept. A device that does not
// exist, nine numbers all taken, or a file that cannot be written: no number,
// and the file as it was.
TDevicePort MapDevicePort(const QString& Device);

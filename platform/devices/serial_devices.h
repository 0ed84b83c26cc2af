#pragma once
// The serial devices the system has now, as a user picks one: a USB adapter
// by its /dev/serial/by-id/ name (which stays the same when it is plugged in
// again and gets another ttyUSBn) with its maker, model and serial number,
// and every device by its own name. The system's list comes from Qt Serial
// Port; nothing here opens a device.

#include <QList>
#include <QString>

// One device as the system reports it.
struct TSerialPortFound {
    QString path; // /dev/ttyUSB0
    QString maker, model, serialNumber;
};

// One entry of the list a user picks from.
struct TSerialDevice {
    QString path;   // what a COM number is mapped to: a by-id link or the device itself
    QString device; // the device it leads to, /dev/ttyUSB0
    QString maker, model, serialNumber;

    friend bool operator==(const TSerialDevice&, const TSerialDevice&) = default;
};

// The ttyUSB*, ttyACM*, ttyS* that have hardware behind them, and the other
// serial devices the system lists, in the system's words.
QList<TSerialPortFound> SystemSerialPorts();

// The list to pick from: first each link in byIdFolder that leads to one of
// ports (in name order), then each of ports by its own path (ttyACM0, ttyS2,
// ttyS10, ttyUSB0: names in order, numbers by value). A link that leads
// elsewhere, and a missing folder, add nothing.
QList<TSerialDevice> SerialDeviceList(const QList<TSerialPortFound>& ports,
                                      const QString& byIdFolder);

// The list of the devices present now, by-id links from /dev/serial/by-id.
QList<TSerialDevice> SerialDevicesPresent();

// How a list entry reads: "path - maker model, serial n", the device it
// leads to in brackets when the path is a link.
QString SerialDeviceText(const TSerialDevice& Device);

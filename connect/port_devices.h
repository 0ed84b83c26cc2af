#pragma once
// The serial page's device list: it shows the device the COM number in the
// port box leads to, and offers the serial devices present to lead it to
// instead. Choosing one maps the number to it in [Ports] at once, and so does
// a device path typed into the list, or into the port box, where it is taken
// for the number the box held. Its last entry is a serial port on another
// machine: choosing it puts "rfc2217://" in the list for the user to type
// host:port after, which is then mapped as a typed path is. While the dialog
// is shown the devices are read again every second, so the list follows
// devices plugged in and pulled out.

#include "platform/devices/serial_devices.h"

#include <QObject>
#include <functional>

class QComboBox;
class QLineEdit;
class QTimer;

class TPortDevices : public QObject {
    Q_OBJECT

public:
    using Source = std::function<QList<TSerialDevice>()>;

    // Follows port's text into list; reads the devices from the system while
    // dialog is shown.
    TPortDevices(QLineEdit* port, QComboBox* list, QWidget* dialog);

    // Where the devices present come from (a test gives its own); read now.
    void SetSource(Source source);
    // Reads the devices again and shows them, unless the list is dropped
    // down or being typed into (it is then left alone until the next reading).
    void Refresh();

    // Takes a device typed and not taken yet: a path in the port box (the
    // box gets its number back) or a text typed into the list. One that
    // exists is mapped to the number; one that does not is said, nothing is
    // written, and the list shows where the number leads. Taken when the
    // user leaves the box or the list, or presses Enter there (which then
    // connects only at the next press). False when it could not be taken.
    bool TakeTyped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int portNumber() const; // n of COMn in the port box, 0 for anything but 1..9
    bool pathInPortBox() const;
    bool typedInList() const;
    void fill();
    void choose(int index);
    bool mapTyped(int n, const QString& typed);

    QLineEdit* port_;
    QComboBox* list_;
    QTimer* timer_;
    Source source_ = SerialDevicesPresent;
    QList<TSerialDevice> present_;
    int lastPort_ = 0; // the number from 1 to 9 the port box held last, 0 for none
};

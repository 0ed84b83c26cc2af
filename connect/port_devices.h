#pragma once
// The serial page's device list: it shows the device the COM number in the
// port box leads to, and offers the serial devices present to lead it to
// instead. Choosing one maps the number to it in [Ports] at once. While the
// dialog is shown the devices are read again every second, so the list
// follows devices plugged in and pulled out.

#include "platform/serial_devices.h"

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
    // down (it is then left alone until the next reading).
    void Refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int portNumber() const; // n of COMn in the port box, 0 for anything but 1..9
    void fill();
    void choose(int index);

    QLineEdit* port_;
    QComboBox* list_;
    QTimer* timer_;
    Source source_ = SerialDevicesPresent;
    QList<TSerialDevice> present_;
};

// The list of serial devices a user picks from, made from what the system
// reports and a by-id folder of links: real files in a temp folder stand in
// for the devices.

#include "platform/devices/serial_devices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SerialDevices : public ::testing::Test {
protected:
    SerialDevices() { QDir(dir.path()).mkdir("by-id"); }
    QString device(const QString& name) const {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return f.fileName();
    }
    void link(const QString& name, const QString& target) const {
        ASSERT_TRUE(QFile::link(target, byId() + "/" + name));
    }
    QString byId() const { return dir.filePath("by-id"); }
    static QStringList paths(const QList<TSerialDevice>& list) {
        QStringList p;
        for (const TSerialDevice& d : list)
            p << QDir(d.path).dirName() + ">" + QDir(d.device).dirName();
        return p;
    }

    QTemporaryDir dir;
};

TEST_F(SerialDevices, ByIdLinksFirstThenEveryDeviceInNameOrder) {
    const QString usb2 = device("ttyUSB2"), usb10 = device("ttyUSB10"), s2 = device("ttyS2"),
                  s10 = device("ttyS10"), acm = device("ttyACM0"), other = device("console");
    const QList<TSerialPortFound> ports = {{usb10, "", "", ""},
                                           {s10, "", "", ""},
                                           {usb2, "FTDI", "FT232R USB UART", "A1"},
                                           {s2, "", "", ""},
                                           {acm, "Arduino", "Uno", "75"}};
    link("usb-FTDI_FT232R_USB_UART_A1-if00-port0", usb2);
    link("usb-Arduino_Uno_75-if00", acm);
    link("usb-gone-if00", dir.filePath("ttyUSB7")); // pulled out: the link dangles
    link("usb-not-a-port", other);                  // a device the system does not list

    const QList<TSerialDevice> list = SerialDeviceList(ports, byId());
    EXPECT_EQ(paths(list), QStringList({"usb-Arduino_Uno_75-if00>ttyACM0",
                                        "usb-FTDI_FT232R_USB_UART_A1-if00-port0>ttyUSB2",
                                        "ttyACM0>ttyACM0", "ttyS2>ttyS2", "ttyS10>ttyS10",
                                        "ttyUSB2>ttyUSB2", "ttyUSB10>ttyUSB10"}));
    // A link keeps its own path, and the facts of the device it leads to.
    EXPECT_EQ(list[1].path, byId() + "/usb-FTDI_FT232R_USB_UART_A1-if00-port0");
    EXPECT_EQ(list[1], (TSerialDevice{list[1].path, usb2, "FTDI", "FT232R USB UART", "A1"}));

    // No by-id folder (no USB adapter plugged in): the devices alone.
    EXPECT_EQ(paths(SerialDeviceList(ports, dir.filePath("none"))).size(), 5);
    EXPECT_TRUE(SerialDeviceList({}, byId()).isEmpty());
}

TEST_F(SerialDevices, AnEntryReadsAsPathMakerModelSerialAndDevice) {
    const struct {
        TSerialDevice device;
        QString text;
    } table[] = {
        {{"/dev/serial/by-id/usb-FTDI-if00", "/dev/ttyUSB0", "FTDI", "FT232R USB UART", "A1"},
         "/dev/serial/by-id/usb-FTDI-if00 - FTDI FT232R USB UART, serial A1 (/dev/ttyUSB0)"},
        {{"/dev/ttyUSB0", "/dev/ttyUSB0", "FTDI", "FT232R USB UART", "A1"},
         "/dev/ttyUSB0 - FTDI FT232R USB UART, serial A1"},
        {{"/dev/ttyACM0", "/dev/ttyACM0", "", "Uno", ""}, "/dev/ttyACM0 - Uno"},
        {{"/dev/ttyACM1", "/dev/ttyACM1", "", "", "75"}, "/dev/ttyACM1 - serial 75"},
        {{"/dev/ttyS0", "/dev/ttyS0", "", "", ""}, "/dev/ttyS0"},
    };
    for (const auto& row : table)
        EXPECT_EQ(SerialDeviceText(row.device), row.text);
}

} // namespace

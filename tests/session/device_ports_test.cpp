// COM numbers and devices through [Ports] of the settings file, with real
// files standing in for devices in a temp program folder.

#include "platform/files/profile.h"
#include "session/device_ports.h"
#include "tests/support/temp_program.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Checks how COM numbers are tied to devices through the [Ports] entries of a settings file in a
// temporary folder. One direction finds or assigns a number for a device, the other gives the path
// a number leads to or changes it. The tests write a settings file, call the mapping function,
// then read the file back, often byte by byte, since a refused or needless mapping must leave it
// untouched. Failures come back as text, and an empty text means success.
class DevicePorts : public ::testing::Test {
protected:
    // A file that stands in for a device.
    QString device(const QString& name) const {
        // An empty file is enough, as the mapping asks whether the path exists and not whether it
        // is a terminal.
        program.write(name, QByteArray());
        return program.path(name);
    }
    // Reads the entry with a new TIniFile each time, so the result is what is in the file now and
    // not what the mapping functions report. A missing entry and an empty one both give an empty
    // value.
    QByteArray port(int n) const {
        return TIniFile(program.iniPath()).ReadString("Ports", "COM" + QByteArray::number(n), "");
    }

    TempProgramFolder program;
};

TEST_F(DevicePorts, ADeviceAlreadyMappedKeepsItsNumberAndNothingIsWritten) {
    const QString usb = device("ttyUSB0");
    // The comment line and the other section are there for the byte comparison: a file that was
    // written again, even with the same values, would be likely to differ in them.
    const QByteArray settings =
        "[Connection]\r\nPort=1\r\n[Ports]\r\nCOM3=" + usb.toLocal8Bit() + "\r\n; a comment\r\n";
    program.write(program.iniPath(), settings);
    const TDevicePort mapped = MapDevicePort(usb);
    EXPECT_EQ(mapped.port, 3);
    EXPECT_EQ(mapped.error, "");
    EXPECT_EQ(program.read(program.iniPath()), settings);

    // The same device by another path: a link to it.
    ASSERT_TRUE(QFile::link(usb, program.path("by-id")));
    // The link has another name than the entry, so the match must follow it to the device itself;
    // comparing the paths as text would give the device a second number.
    EXPECT_EQ(MapDevicePort(program.path("by-id")).port, 3);
    EXPECT_EQ(program.read(program.iniPath()), settings);
}

TEST_F(DevicePorts, ANewDeviceTakesTheFirstNumberWithoutAnEntryAndTheRestIsKept) {
    const QString one = device("one"), three = device("three"), usb = device("ttyUSB1");
    // COM1 and COM3 are taken and COM2 is empty, so 2 is the first number to give. Port=7 and the
    // function key belong to other sections and must come through the write unchanged.
    program.write(program.iniPath(),
                  "[Connection]\r\nPort=7\r\n[Ports]\r\nCOM1=" + one.toLocal8Bit() +
                      "\r\nCOM2=\r\nCOM3=" + three.toLocal8Bit() +
                      "\r\n[FunctionKeys]\r\nF1=AT\r\n");
    const TDevicePort mapped = MapDevicePort(usb);
    EXPECT_EQ(mapped.port, 2); // an entry with nothing after "=" leads nowhere of its own
    EXPECT_EQ(port(2), usb.toLocal8Bit());
    EXPECT_EQ(port(1), one.toLocal8Bit());
    EXPECT_EQ(port(3), three.toLocal8Bit());
    const TIniFile ini(program.iniPath());
    EXPECT_EQ(ini.ReadString("Connection", "Port", ""), "7");
    EXPECT_EQ(ini.ReadString("FunctionKeys", "F1", ""), "AT");

    // The next run finds it.
    EXPECT_EQ(MapDevicePort(usb).port, 2);
}

TEST_F(DevicePorts, ARelativePathIsStoredAsAbsolute) {
    device("ttyACM0");
    const QString here = QDir::currentPath();
    // The working folder belongs to the whole process, so it is put back right after the call and
    // before the checks, where a failure could otherwise affect later tests.
    ASSERT_TRUE(QDir::setCurrent(program.folder()));
    const TDevicePort mapped = MapDevicePort("ttyACM0");
    QDir::setCurrent(here);
    EXPECT_EQ(mapped.port, 1);
    // Stored as a full path, because a relative one would lead elsewhere when the program is
    // started from another folder.
    EXPECT_EQ(port(1), program.path("ttyACM0").toLocal8Bit());
}

TEST_F(DevicePorts, NoNumberAndTheFileAsItWasWhenTheDeviceCannotBeMapped) {
    // No such device: the file is not even made.
    TDevicePort mapped = MapDevicePort(program.path("ttyUSB9"));
    EXPECT_EQ(mapped.port, 0);
    EXPECT_EQ(mapped.error, "there is no such device.");
    EXPECT_FALSE(QFile::exists(program.iniPath()));

    // Nine numbers taken by other devices.
    QByteArray full = "[Ports]\r\n";
    // The /dev/other paths need not exist: an entry with any path in it keeps its number taken, so
    // a device that is unplugged does not lose its place.
    for (int n = 1; n <= 9; ++n)
        full += "COM" + QByteArray::number(n) + "=/dev/other" + QByteArray::number(n) + "\r\n";
    program.write(program.iniPath(), full);
    mapped = MapDevicePort(device("ttyUSB0"));
    EXPECT_EQ(mapped.port, 0);
    EXPECT_TRUE(mapped.error.contains("COM1 to COM9 all lead to other devices"))
        << mapped.error.toStdString();
    EXPECT_EQ(program.read(program.iniPath()), full);

    // A settings file that cannot be written.
    const QString usb = device("ttyUSB1");
    program.makeUnwritable();
    mapped = MapDevicePort(usb);
    EXPECT_EQ(mapped.port, 0);
    EXPECT_TRUE(mapped.error.contains("Unable to write to")) << mapped.error.toStdString();
}

// Without a path in its entry, number n falls back to /dev/ttyS(n-1): COM1 gives ttyS0, and COM3,
// whose entry is empty, gives ttyS2. An entry is returned as it stands, without a look at whether
// the device exists. Numbers outside 1 to 9 give an empty path.
TEST_F(DevicePorts, ANumberLeadsToItsEntryOrItsTtyS) {
    program.write(program.iniPath(), "[Ports]\r\nCOM2=/dev/serial/by-id/usb-x\r\nCOM3=\r\n");
    const struct {
        int n;
        QString path;
    } table[] = {{1, "/dev/ttyS0"}, {2, "/dev/serial/by-id/usb-x"},
                 {3, "/dev/ttyS2"}, {9, "/dev/ttyS8"},
                 {0, ""},           {10, ""}};
    for (const auto& row : table)
        EXPECT_EQ(PortDevicePath(row.n), row.path) << row.n;
}

TEST_F(DevicePorts, MappingANumberReplacesItsEntryAndKeepsTheRest) {
    const QByteArray before = "; kept\r\n[Connection]\r\nPort=4\r\n[Ports]\r\nCOM1=/dev/a\r\n"
                              "COM4=/dev/b\r\n[FunctionKeys]\r\nF1=AT\r\n";
    program.write(program.iniPath(), before);
    EXPECT_EQ(MapPortToDevice(4, "/dev/serial/by-id/usb-FTDI-if00"), "");
    EXPECT_EQ(PortDevicePath(4), "/dev/serial/by-id/usb-FTDI-if00");
    // The expected file is the old one with a single value exchanged, so the order of the
    // sections, the comment and the line ends are checked along with the new path.
    QByteArray after = before;
    after.replace("COM4=/dev/b", "COM4=/dev/serial/by-id/usb-FTDI-if00");
    EXPECT_EQ(program.read(program.iniPath()), after);

    program.makeUnwritable();
    EXPECT_TRUE(MapPortToDevice(4, "/dev/c").startsWith("Unable to write to"));
}

TEST_F(DevicePorts, ATypedPathThatExistsIsMappedAndOneThatDoesNotWritesNothing) {
    const QByteArray before = "[Connection]\r\nPort=2\r\n[Ports]\r\nCOM3=/dev/ttyUSB7\r\n";
    program.write(program.iniPath(), before);
    // Where nothing is: said, with where the number still leads; the file as it was.
    const struct {
        int n;
        QString typed;
        QString said;
    } missing[] = {
        {2, program.path("pts-55"),
         "There is no device at " + program.path("pts-55") + "; COM2 still leads to /dev/ttyS1."},
        {3, "/dev/rfcomm-none",
         "There is no device at /dev/rfcomm-none; COM3 still leads to "
         "/dev/ttyUSB7."},
    };
    for (const auto& row : missing) {
        EXPECT_EQ(MapPortToTypedDevice(row.n, row.typed), row.said);
        EXPECT_EQ(program.read(program.iniPath()), before);
    }

    // A path that exists, relative ones from the working folder: mapped whole.
    const QString pts = device("pts-5");
    EXPECT_EQ(MapPortToTypedDevice(2, pts), "");
    EXPECT_EQ(port(2), pts.toLocal8Bit());
    device("ttyAMA0");
    const QString here = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(program.folder()));
    // COM3 already had an entry. A typed path that exists replaces it, and is made absolute first.
    EXPECT_EQ(MapPortToTypedDevice(3, "ttyAMA0"), "");
    QDir::setCurrent(here);
    EXPECT_EQ(port(3), program.path("ttyAMA0").toLocal8Bit());
    EXPECT_EQ(TIniFile(program.iniPath()).ReadString("Connection", "Port", ""), "2");

    // Already where the number leads: nothing is written.
    const QByteArray mapped = program.read(program.iniPath());
    // COM2 already leads to this path, so the call succeeds without writing and the file stays the
    // same to the byte.
    EXPECT_EQ(MapPortToTypedDevice(2, pts), "");
    EXPECT_EQ(program.read(program.iniPath()), mapped);

    program.makeUnwritable();
    EXPECT_TRUE(MapPortToTypedDevice(4, pts).startsWith("Unable to write to"));
}

} // namespace

namespace {

TEST_F(DevicePorts, ARemotePortIsMappedAsGivenOnceItNamesAHostAndAPort) {
    const QByteArray before = "[Connection]\r\nPort=2\r\n[Ports]\r\nCOM1=/dev/ttyUSB0\r\n";
    program.write(program.iniPath(), before);
    // Not there to look at: a name with a host and a port is enough.
    const TDevicePort mapped = MapDevicePort("RFC2217://lab-server:7001");
    EXPECT_EQ(mapped.port, 2);
    EXPECT_EQ(mapped.error, "");
    EXPECT_EQ(port(2), "rfc2217://lab-server:7001");
    EXPECT_EQ(PortDevicePath(2), "rfc2217://lab-server:7001");
    // The same server again keeps its number.
    const QByteArray after = program.read(program.iniPath());
    EXPECT_EQ(MapDevicePort("rfc2217://lab-server:7001").port, 2);
    EXPECT_EQ(program.read(program.iniPath()), after);

    // Without a port the address cannot be used. The result is number 0 with a text that shows the
    // right form, and no entry is made.
    const TDevicePort bad = MapDevicePort("rfc2217://lab-server");
    EXPECT_EQ(bad.port, 0);
    EXPECT_EQ(bad.error, "give rfc2217:// with a host and a port from 1 to 65535, as in "
                         "rfc2217://lab-server:7001.");

    EXPECT_EQ(MapPortToTypedDevice(3, "rfc2217://10.0.0.7:2217"), "");
    EXPECT_EQ(port(3), "rfc2217://10.0.0.7:2217");
    // A refused address must not harm a mapping that works: COM3 keeps the one set just before,
    // and the message says so.
    EXPECT_EQ(MapPortToTypedDevice(3, "rfc2217://10.0.0.7"),
              "rfc2217://10.0.0.7 is no remote serial port: give rfc2217:// with a host and a "
              "port from 1 to 65535, as in rfc2217://lab-server:7001; COM3 still leads to "
              "rfc2217://10.0.0.7:2217.");
    EXPECT_EQ(port(3), "rfc2217://10.0.0.7:2217");
}

} // namespace

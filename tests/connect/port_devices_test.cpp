// The serial page's device list: the device the COM number leads to, the
// devices present to choose from, a choice written to [Ports] and opened by
// Connect, and a list that follows devices coming and going while the dialog
// is shown. A pty stands in for a USB adapter, a link to it for its by-id name.

#include "connect/ConnectForm.h"
#include "connect/port_devices.h"
#include "platform/files/profile.h"
#include "serial/serial32.h"
#include "session/link_session.h"
#include "tests/support/dialog_capture.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/pty_pair.h"
#include "tests/support/serial_servers.h"
#include "tests/support/temp_program.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

namespace {

const QString RemoteEntry = "Serial port on another machine (RFC 2217): type host:port";

class PortDevices : public ::testing::Test {
protected:
    PortDevices() {
        program.write(program.iniPath(), settings);
        dialog_ = std::make_unique<TConnect>(session);
        feed({});
    }

    TConnect& dialog() const { return *dialog_; }
    QComboBox& list() const { return *dialog_->DeviceCombo; }
    QStringList items() const {
        QStringList texts;
        for (int i = 0; i < list().count(); ++i)
            texts << list().itemText(i);
        return texts;
    }
    // The devices present, as the system would report them from now on.
    void feed(const QList<TSerialDevice>& devices) {
        present = devices;
        dialog().PortDevices->SetSource([this] { return present; });
    }
    // The user picks the entry with this text.
    void choose(const QString& text) {
        const int i = list().findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        list().setCurrentIndex(i);
        emit list().activated(i);
    }
    QByteArray portEntry(int n) const {
        return TIniFile(program.iniPath()).ReadString("Ports", "COM" + QByteArray::number(n), "");
    }

    TempProgramFolder program;
    const QByteArray settings = "; mine\r\n[Connection]\r\nPort=2\r\nBaud=115200\r\n"
                                "[FunctionKeys]\r\nF1=AT\r\n";
    DialogCapture boxes;
    TLinkSession session;
    QList<TSerialDevice> present;
    std::unique_ptr<TConnect> dialog_;
};

TEST_F(PortDevices, ShowsWhereTheNumberLeadsAndTheDevicesPresent) {
    feed({{"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0", "/dev/ttyUSB0", "FTDI",
           "FT232R USB UART", "A6008isP"},
          {"/dev/ttyS0", "/dev/ttyS0", "", "", ""},
          {"/dev/ttyUSB0", "/dev/ttyUSB0", "FTDI", "FT232R USB UART", "A6008isP"}});
    // COM2 without an entry leads to /dev/ttyS1, which is not there.
    EXPECT_EQ(list().currentText(), "/dev/ttyS1 (not present)");
    EXPECT_EQ(items(),
              QStringList({"/dev/ttyS1 (not present)",
                           "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0"
                           " - FTDI FT232R USB UART, serial A6008isP (/dev/ttyUSB0)",
                           "/dev/ttyS0", "/dev/ttyUSB0 - FTDI FT232R USB UART, serial A6008isP",
                           RemoteEntry}));
    EXPECT_TRUE(list().isEnabled());

    // The list follows the number typed.
    dialog().PortEdit->setText("1");
    EXPECT_EQ(list().currentText(), "/dev/ttyS0");
    EXPECT_EQ(list().count(), 4);
    // A number no [Ports] entry can hold leads nowhere; nothing can be chosen.
    for (const char* typed : {"0", "10", "", "x"}) {
        dialog().PortEdit->setText(typed);
        EXPECT_EQ(list().currentIndex(), -1) << typed;
        EXPECT_FALSE(list().isEnabled()) << typed;
    }
    EXPECT_EQ(program.read(program.iniPath()), settings);
}

TEST_F(PortDevices, AChoiceMapsTheNumberKeepsTheFileAndConnectOpensIt) {
    PtyPair adapter(9); // a device present, known to the settings only as COM9
    const QString byId = program.path("usb-Maker_Model_0001-if00");
    ASSERT_TRUE(QFile::link(QString::fromLocal8Bit(adapter.slavePath()), byId));
    const QByteArray before = program.read(program.iniPath());
    feed({{byId, adapter.slavePath(), "Maker", "Model", "0001"}});
    const QString entry = byId + " - Maker Model, serial 0001 (" + adapter.slavePath() + ")";

    choose(entry);
    EXPECT_EQ(portEntry(2), byId.toLocal8Bit());
    EXPECT_EQ(list().currentText(), entry);
    // [Ports] is the file's last section: the new entry ends it, the rest as it was.
    EXPECT_EQ(program.read(program.iniPath()), before + "COM2=" + byId.toLocal8Bit() + "\r\n");
    EXPECT_TRUE(boxes.requests().isEmpty());

    // Connect opens COM2 through the link: the adapter's bytes arrive.
    RunHandler([&] { dialog().Button2Click(); });
    ASSERT_EQ(session.ConnectionMode(), cmRS232);
    EXPECT_FALSE(adapter.isFree());
    ASSERT_TRUE(session.TransmitText("AT"));
    EXPECT_TRUE(adapter.receive(2).startsWith("AT"));
    session.Close();

    // The next start shows it again.
    dialog_ = std::make_unique<TConnect>(session);
    feed({});
    EXPECT_EQ(dialog().PortEdit->text(), "2");
    EXPECT_EQ(list().currentText(), byId);
}

TEST_F(PortDevices, AFileThatCannotBeWrittenIsSaidAndNothingChanges) {
    feed({{"/dev/ttyACM0", "/dev/ttyACM0", "Arduino (www.arduino.cc)", "", "75830"}});
    program.makeUnwritable();
    choose("/dev/ttyACM0 - Arduino (www.arduino.cc), serial 75830");
    ASSERT_EQ(boxes.requests().size(), 1);
    EXPECT_EQ(boxes.requests()[0].type, mtError);
    EXPECT_TRUE(boxes.requests()[0].text.startsWith("Unable to write to"))
        << boxes.requests()[0].text.toStdString();
    EXPECT_EQ(list().currentText(), "/dev/ttyS1 (not present)");
}

// What the user types, then Enter, in a field of the dialog on screen.
void typeAndEnter(QWidget* field, const QString& text) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier); // all of it, typed over
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

TEST_F(PortDevices, APathTypedWhereTheNumberGoesIsMappedToThatNumber) {
    PtyPair pts(9); // a pseudo-terminal: no list offers it
    const QString path = QString::fromLocal8Bit(pts.slavePath());
    dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));

    typeAndEnter(dialog().PortEdit, path);
    EXPECT_EQ(dialog().PortEdit->text(), "2"); // the box holds its number again
    EXPECT_EQ(portEntry(2), path.toLocal8Bit());
    EXPECT_EQ(list().currentText(), path);
    EXPECT_TRUE(boxes.requests().isEmpty());
    EXPECT_EQ(session.ConnectionMode(), cmNone); // this Enter took the path, and only that

    // The next Enter connects, to the device typed.
    QTest::keyClick(dialog().PortEdit, Qt::Key_Return);
    ASSERT_EQ(session.ConnectionMode(), cmRS232);
    EXPECT_FALSE(pts.isFree());
    session.Close();
}

TEST_F(PortDevices, APathTypedWithNoNumberInTheBoxTakesTheNumberThatLeadsThere) {
    PtyPair pts(9); // COM9 leads to it already
    program.write(program.iniPath(),
                  "[Connection]\r\nPort=x\r\n[Ports]\r\nCOM9=" + pts.slavePath() + "\r\n");
    dialog_ = std::make_unique<TConnect>(session);
    dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));
    typeAndEnter(dialog().PortEdit, QString::fromLocal8Bit(pts.slavePath()));
    EXPECT_EQ(dialog().PortEdit->text(), "9");
    EXPECT_EQ(list().currentText(), QString::fromLocal8Bit(pts.slavePath()));
    EXPECT_TRUE(boxes.requests().isEmpty());
}

TEST_F(PortDevices, APathWhereNothingIsIsSaidAndNothingIsSaved) {
    dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));
    const QString missing = program.path("pts-55");
    for (QWidget* field :
         {static_cast<QWidget*>(dialog().PortEdit), static_cast<QWidget*>(list().lineEdit())}) {
        boxes.clear();
        typeAndEnter(field, missing);
        ASSERT_EQ(boxes.requests().size(), 1);
        EXPECT_EQ(boxes.requests()[0].type, mtError);
        EXPECT_EQ(boxes.requests()[0].text,
                  "There is no device at " + missing + "; COM2 still leads to /dev/ttyS1.");
        EXPECT_EQ(dialog().PortEdit->text(), "2");
        EXPECT_EQ(list().currentText(), "/dev/ttyS1 (not present)");
        EXPECT_EQ(session.ConnectionMode(), cmNone);
        EXPECT_EQ(program.read(program.iniPath()), settings);
    }
    // Nor at close: the box holds a number.
    TIniFile ini(program.iniPath());
    dialog().WriteSettings(ini);
    EXPECT_EQ(ini.ReadString("Connection", "Port", ""), "2");
    EXPECT_EQ(portEntry(2), "");

    // Connect pressed with a missing path still in the box: said, nothing opened.
    dialog().BaudCombo->setFocus();
    boxes.clear();
    dialog().PortEdit->setText(missing);
    RunHandler([&] { dialog().Button2Click(); });
    EXPECT_EQ(boxes.texts(), QStringList({"There is no device at " + missing +
                                          "; COM2 still leads to /dev/ttyS1."}));
    EXPECT_EQ(dialog().PortEdit->text(), "2");
    EXPECT_EQ(session.ConnectionMode(), cmNone);
}

TEST_F(PortDevices, APathTypedIntoTheListIsTakenAsAChoiceThere) {
    PtyPair pts(9);
    const QString path = QString::fromLocal8Bit(pts.slavePath());
    feed({{"/dev/ttyS0", "/dev/ttyS0", "", "", ""}});
    dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));

    typeAndEnter(list().lineEdit(), path);
    EXPECT_EQ(portEntry(2), path.toLocal8Bit());
    EXPECT_EQ(list().currentText(), path);
    EXPECT_EQ(list().count(), 3); // what was typed is no entry of its own
    EXPECT_TRUE(boxes.requests().isEmpty());
    EXPECT_EQ(session.ConnectionMode(), cmNone);

    // An entry's own text typed is that entry chosen.
    typeAndEnter(list().lineEdit(), "/dev/ttyS0");
    EXPECT_EQ(portEntry(2), "/dev/ttyS0");

    // Typed and left for Connect: taken first, then opened.
    list().lineEdit()->setFocus();
    QTest::keyClick(list().lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(list().lineEdit(), path);
    RunHandler([&] { dialog().Button2Click(); });
    EXPECT_EQ(portEntry(2), path.toLocal8Bit());
    ASSERT_EQ(session.ConnectionMode(), cmRS232);
    EXPECT_FALSE(pts.isFree());
    session.Close();
}

TEST_F(PortDevices, ARemotePortIsTypedAfterItsEntryAndConnectOpensIt) {
    PtyPair board(9);
    Ser2net server(board.slavePath());
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));

    // The entry puts the scheme there; the user types host and port after it.
    choose(RemoteEntry);
    EXPECT_EQ(list().lineEdit()->text(), "rfc2217://");
    EXPECT_EQ(portEntry(2), "");
    QTest::keyClicks(list().lineEdit(), "127.0.0.1:" + QString::number(server.port()));
    QTest::keyClick(list().lineEdit(), Qt::Key_Return);
    EXPECT_EQ(portEntry(2), server.url());
    EXPECT_EQ(list().currentText(), server.url());
    EXPECT_TRUE(boxes.requests().isEmpty());
    EXPECT_EQ(session.ConnectionMode(), cmNone);

    RunHandler([&] { dialog().Button2Click(); });
    ASSERT_EQ(session.ConnectionMode(), cmRS232);
    ASSERT_TRUE(session.TransmitText("AT\xff"));
    EXPECT_EQ(board.receive(3), "AT\xff");
    session.Close();

    // The entry chosen and left without a host: nothing taken, nothing said.
    dialog().show();
    dialog().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog()));
    choose(RemoteEntry);
    dialog().BaudCombo->setFocus();
    EXPECT_EQ(list().currentText(), server.url());
    // A name without a port: said, and where the number still leads.
    typeAndEnter(list().lineEdit(), "rfc2217://lab-server");
    EXPECT_EQ(boxes.texts(),
              QStringList({"rfc2217://lab-server is no remote serial port: give rfc2217:// with a "
                           "host and a port from 1 to 65535, as in rfc2217://lab-server:7001; COM2 "
                           "still leads to " +
                           server.url() + "."}));
    EXPECT_EQ(portEntry(2), server.url());
}

TEST_F(PortDevices, WhileShownTheListFollowsDevicesPluggedInAndOut) {
    int readings = 0;
    dialog().PortDevices->SetSource([&] {
        ++readings;
        return present;
    });
    const TSerialDevice usb{"/dev/ttyUSB0", "/dev/ttyUSB0", "", "", ""};
    dialog().show();
    present = {usb};
    ASSERT_TRUE(WaitUntil([&] { return list().findText("/dev/ttyUSB0") >= 0; }, 5000));
    present = {};
    ASSERT_TRUE(WaitUntil([&] { return list().findText("/dev/ttyUSB0") < 0; }, 5000));

    // Hidden, it reads nothing.
    dialog().hide();
    const int hidden = readings;
    present = {usb};
    RunEventLoop(1500);
    EXPECT_EQ(readings, hidden);
    EXPECT_LT(list().findText("/dev/ttyUSB0"), 0);
}

} // namespace

// The connection dialog on a link session of its own, without the main
// window: its settings at start, Defaults, and Connect with its three
// branches and its messages.

#include "connect/ConnectForm.h"
#include "platform/base/dialogs.h"
#include "platform/files/profile.h"
#include "serial/serial32.h"
#include "session/link_session.h"
#include "tests/support/dialog_capture.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_program.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

namespace {

// Keeps one session with a dialog on it. Tests press Connect through the dialog, then look at the
// session for the outcome, at boxes for the messages and at reports for whether a connection was
// tried.
class ConnectDialog : public ::testing::Test {
protected:
    ConnectDialog() {
        // This body runs after all members are set up, so reports holds only what the session
        // sends once the first dialog exists.
        QObject::connect(&session, &TLinkSession::LinkReport,
                         [this](TLinkEvent e) { reports.append(e); });
    }
    void TearDown() override { RunEventLoop(10); } // lets closed sockets go

    // Ask again after recreate(): it destroys the old dialog, and a reference taken before then no
    // longer points to anything.
    TConnect& dialog() const { return *dialog_; }
    // A new dialog, as a new start creates it: it reads the settings again.
    void recreate() { dialog_ = std::make_unique<TConnect>(session); }
    // Every field away from its default, the TCP port texts aside.
    void fillFields() {
        // The values differ from the defaults on purpose, such as data bits at index 0 where the
        // default is index 1. A reset then shows, and so does a field that was wrongly reset.
        TConnect& d = dialog();
        d.PortEdit->setText("4");
        d.BaudCombo->setEditText("300");
        d.ParityCombo->setCurrentIndex(3);
        d.DataBitsCombo->setCurrentIndex(0);
        d.StopBitsCombo->setCurrentIndex(1);
        d.FlowCombo->setCurrentIndex(2);
        d.ClientAddressEdit->setText("10.0.0.5");
        d.ServerRadio->setChecked(true);
    }
    // The page has to be set before Connect, because Button2Click picks its branch by the page
    // shown; on page 1 the client and server choice then decides.
    void connectClient(const QByteArray& address, quint16 port) {
        dialog().SetPageIndex(1);
        dialog().SetClientChosen(true);
        dialog().ClientAddressEdit->setText(QString::fromLatin1(address));
        dialog().ClientPortEdit->setText(QString::number(port));
        RunHandler([this] { dialog().Button2Click(); });
    }
    // The same path as connectClient() with the other radio button; a server needs a port and no
    // address.
    void listen(quint16 port) {
        dialog().SetPageIndex(1);
        dialog().ServerRadio->setChecked(true);
        dialog().ServerPortEdit->setText(QString::number(port));
        RunHandler([this] { dialog().Button2Click(); });
    }

    // Members are built from top to bottom. The folder has to come before the dialog, which reads
    // its settings from there as it is created.
    TempProgramFolder program;
    DialogCapture boxes;
    TLinkSession session;
    QList<TLinkEvent> reports;

private:
    // Declared last, so it is destroyed first: the dialog was given the session and must not
    // outlive it.
    std::unique_ptr<TConnect> dialog_ = std::make_unique<TConnect>(session);
};

// Nothing has been written to the folder, so each value comes from the dialog's own fallback.
TEST_F(ConnectDialog, FirstStartWithoutSettingsShowsTheDefaults) {
    TConnect& d = dialog();
    EXPECT_EQ(d.windowTitle(), "Varnolt - Connection Settings");
    EXPECT_EQ(d.PortEdit->text(), "1");
    EXPECT_EQ(d.BaudCombo->currentText(), "9600");
    EXPECT_EQ(d.ParityCombo->currentText(), "None");
    EXPECT_EQ(d.DataBitsCombo->currentText(), "8");
    EXPECT_EQ(d.StopBitsCombo->currentText(), "1");
    EXPECT_EQ(d.FlowCombo->currentText(), "None");
    EXPECT_EQ(d.ClientAddressEdit->text(), "");
    EXPECT_EQ(d.ClientPortEdit->text(), "0");
    EXPECT_EQ(d.ServerPortEdit->text(), "0");
    EXPECT_TRUE(d.ClientRadio->isChecked());
    EXPECT_EQ(d.PageIndex(), 0);
}

TEST_F(ConnectDialog, ReadsItsSettingsByTheStoreRules) {
    // Each entry tries another case: an empty text, a hexadecimal number, letters, an index past
    // the end of its list, and a page that does not exist.
    program.write(program.iniPath(), "[Connection]\r\nPort=\r\nBaud=56700\r\nParity=0x2\r\n"
                                     "DataBits=letters\r\nStopBits=9\r\nTCPIPClient=0\r\nPage=7\r\n"
                                     "[FunctionKeys]\r\nF3=  padded  \r\nF4=\"quoted\"\r\n");
    recreate();
    TConnect& d = dialog();
    EXPECT_EQ(d.PortEdit->text(), ""); // present but empty: not the default
    EXPECT_EQ(d.BaudCombo->currentText(), "56700");
    // 0x2 is read as a hexadecimal number, giving index 2 of the list, which is Even.
    EXPECT_EQ(d.ParityCombo->currentText(), "Even");
    EXPECT_EQ(d.DataBitsCombo->currentIndex(), 1); // not a number: the default
    // 9 is a number but no entry of the list, so nothing is selected. Compare DataBits, where a
    // text that is no number gives the default.
    EXPECT_EQ(d.StopBitsCombo->currentIndex(), -1);
    EXPECT_FALSE(d.ClientRadio->isChecked());
    EXPECT_TRUE(d.ServerRadio->isChecked()); // not the client: the server
    // Page 7 does not exist, and the dialog then shows none rather than falling back to page 0.
    EXPECT_EQ(d.PageIndex(), -1);

    // No page shown: Connect closes the links and does nothing more.
    RunHandler([&] { d.Button2Click(); });
    EXPECT_EQ(session.ConnectionMode(), cmNone);
    EXPECT_TRUE(boxes.requests().isEmpty());

    TIniFile ini(program.iniPath());
    d.WriteSettings(ini);
    // The -1 is saved as it stands, replacing the 7 and the 9 from the file. The fallback of 0
    // makes a missing entry fail instead of passing for -1.
    EXPECT_EQ(ini.ReadInteger("Connection", "Page", 0), -1);
    EXPECT_EQ(ini.ReadInteger("Connection", "StopBits", 0), -1);
}

TEST_F(ConnectDialog, TheServerChoiceComesBackFromTheSettingsFile) {
    TConnect& d = dialog();
    d.SetPageIndex(1);
    d.ServerRadio->setChecked(true);
    {
        // The braces end the TIniFile before the file is read back, so nothing it might still hold
        // is missed.
        TIniFile ini(program.iniPath());
        d.WriteSettings(ini);
    }
    const QByteArray written = program.read(program.iniPath());
    // The line break in front ties TCPIPClient to the start of a line, and the text as a whole
    // also fixes the order of the two entries.
    EXPECT_TRUE(written.contains("\r\nTCPIPClient=0\r\nPage=1\r\n")) << written.constData();

    recreate(); // the next start
    EXPECT_TRUE(dialog().ServerRadio->isChecked());
    EXPECT_FALSE(dialog().ClientRadio->isChecked());
    // The request takes its client flag from the radio buttons, so the restored choice reaches
    // Connect and not only the screen.
    EXPECT_FALSE(dialog().Request().client);
    {
        TIniFile ini(program.iniPath());
        dialog().WriteSettings(ini);
    }
    // Reading the settings and writing them back with no change must give the same bytes.
    EXPECT_EQ(program.read(program.iniPath()), written); // the file as it was

    // And the client back again the same way.
    dialog().ClientRadio->setChecked(true);
    {
        TIniFile ini(program.iniPath());
        dialog().WriteSettings(ini);
    }
    recreate();
    EXPECT_TRUE(dialog().ClientRadio->isChecked());
    EXPECT_FALSE(dialog().ServerRadio->isChecked());
}

TEST_F(ConnectDialog, DefaultsResetTheLineSettingsOnly) {
    TConnect& d = dialog();
    fillFields();
    // Button3Click is Defaults. It works on the five line settings; the port number, the address
    // and the client or server choice keep what fillFields() gave them.
    RunHandler([&] { d.Button3Click(); });
    EXPECT_EQ(d.BaudCombo->currentText(), "9600");
    EXPECT_EQ(d.ParityCombo->currentIndex(), 0);
    EXPECT_EQ(d.DataBitsCombo->currentIndex(), 1);
    EXPECT_EQ(d.StopBitsCombo->currentIndex(), 0);
    EXPECT_EQ(d.FlowCombo->currentIndex(), 0);
    EXPECT_EQ(d.PortEdit->text(), "4");
    EXPECT_EQ(d.ClientAddressEdit->text(), "10.0.0.5");
    EXPECT_TRUE(d.ServerRadio->isChecked());
}

TEST_F(ConnectDialog, ItsRequestIsTheFieldsAsTheyStand) {
    TConnect& d = dialog();
    fillFields();
    d.SetPageIndex(1);
    // fillFields() leaves both TCP port texts alone, so they are set here, to different values
    // that would show a mix-up.
    d.ClientPortEdit->setText("23");
    d.ServerPortEdit->setText("2323");
    const TConnectionRequest r = d.Request();
    EXPECT_EQ(r.page, 1);
    // Port and baud rate travel as text and the lists as indexes. Nothing is checked at this
    // stage; a bad number is reported only on Connect.
    EXPECT_EQ(r.portText, "4");
    EXPECT_EQ(r.baudText, "300");
    EXPECT_EQ(r.parityIndex, 3);
    EXPECT_EQ(r.dataBitsIndex, 0);
    EXPECT_EQ(r.stopBitsIndex, 1);
    EXPECT_EQ(r.flowIndex, 2);
    EXPECT_FALSE(r.client);
    EXPECT_EQ(r.clientAddress, "10.0.0.5");
    EXPECT_EQ(r.clientPort, "23");
    EXPECT_EQ(r.serverPort, "2323");
    // A page out of range becomes -1, the same value that Page=7 in the settings file leads to.
    d.SetPageIndex(7);
    EXPECT_EQ(d.Request().page, -1);
}

TEST_F(ConnectDialog, BadSerialSettingsGiveTheirMessagesAndLeaveEverythingClosed) {
    LoopbackServer server;
    // Starting from an open link shows that Connect closes the old one first: even an attempt that
    // fails on its parameters ends with no connection.
    connectClient("127.0.0.1", server.port()); // a link that was open before
    ASSERT_EQ(session.ConnectionMode(), cmTCPClient);

    TConnect& d = dialog();
    d.SetPageIndex(0);
    d.PortEdit->setText("abc");
    boxes.clear();
    RunHandler([&] { d.Button2Click(); });
    ASSERT_EQ(boxes.requests().size(), 1);
    EXPECT_EQ(boxes.requests()[0].kind, DialogRequest::MessageBox);
    // A port text that is no number gets this general message in a plain message box. The failures
    // further down, where the number can be read, come as an error dialog naming the port.
    EXPECT_EQ(boxes.requests()[0].text, "There is a problem with your connection parameters.");
    EXPECT_EQ(boxes.requests()[0].caption, "Varnolt");
    EXPECT_EQ(session.ConnectionMode(), cmNone);
    EXPECT_EQ(session.ControlSocket()->Mode(), lmIdle);

    // A port that is not there: COM7 mapped to a path with no device.
    program.write(program.iniPath(),
                  "[Ports]\r\nCOM7=" + program.path("no-such-device").toLatin1() + "\r\n");
    // The [Ports] entry was written after the dialog was created, and there is no recreate() here,
    // so Connect has to look the device up at the time it is pressed.
    d.PortEdit->setText("7");
    boxes.clear();
    RunHandler([&] { d.Button2Click(); });
    ASSERT_EQ(boxes.requests().size(), 1);
    EXPECT_EQ(boxes.requests()[0].kind, DialogRequest::MessageDlg);
    EXPECT_EQ(boxes.requests()[0].type, mtError);
    // The first line as it always was, then why, naming the device.
    EXPECT_EQ(boxes.requests()[0].text,
              "Cannot connect to RS232 port 7\nNo such device: " + program.path("no-such-device"));
    EXPECT_EQ(session.ConnectionMode(), cmNone);
    EXPECT_FALSE(session.Serial()->Active());

    // A port another program has open: named, with its process.
    PtyPair com8(8);
    // The returned number is the holder's process id, which the message below must quote; zero or
    // less means the device was not taken.
    const int holder = com8.openElsewhere();
    ASSERT_GT(holder, 0);
    d.PortEdit->setText("8");
    boxes.clear();
    RunHandler([&] { d.Button2Click(); });
    ASSERT_EQ(boxes.requests().size(), 1);
    EXPECT_EQ(boxes.requests()[0].text,
              QStringLiteral("Cannot connect to RS232 port 8\nIn use by another program: %1\n"
                             "Held by sleep (process %2).")
                  .arg(QString::fromLocal8Bit(com8.slavePath()))
                  .arg(holder));
    EXPECT_EQ(session.ConnectionMode(), cmNone);
    // Back to the port with no device: opening fails, which leaves the baud rate as the thing to
    // look at.
    d.PortEdit->setText("7");

    // Baud 56700 from the list goes to the port as chosen, before it opens.
    d.BaudCombo->setEditText("56700");
    RunHandler([&] { d.Button2Click(); });
    // Both the session and its serial port have the rate although nothing could be opened, which
    // proves it is set before the attempt.
    EXPECT_EQ(session.BaudRate(), 56700);
    EXPECT_EQ(session.Serial()->Baud(), 56700);

    // A rate of 0 is no rate: the parameters' message, nothing opened.
    PtyPair com1(1);
    // COM1 exists and is free, so only the rate of 0 can be the cause of the failure; isFree()
    // afterwards shows the device was not left open.
    d.PortEdit->setText("1");
    d.BaudCombo->setEditText("0");
    boxes.clear();
    RunHandler([&] { d.Button2Click(); });
    EXPECT_EQ(boxes.texts(), QStringList({"There is a problem with your connection parameters."}));
    EXPECT_EQ(session.ConnectionMode(), cmNone);
    EXPECT_TRUE(com1.isFree());
}

TEST_F(ConnectDialog, TheBaudListOffersTheHighRatesAfterTheDesignsOnes) {
    QStringList rates;
    for (int i = 0; i < dialog().BaudCombo->count(); ++i)
        rates << dialog().BaudCombo->itemText(i);
    // The list is compared whole and in order, so a rate added ahead of the older ones fails as
    // well as a missing one.
    EXPECT_EQ(rates, QStringList({"110", "300", "1200", "2400", "4800", "9600", "19200", "38400",
                                  "56700", "115200", "230400", "460800", "921600", "1000000",
                                  "2000000", "3000000"}));

    // Chosen from the list, the port runs at it.
    PtyPair com1(1);
    dialog().SetPageIndex(0);
    dialog().PortEdit->setText("1");
    // indexOf() finds 921600 at index 12 of the list just read, so the test does not depend on a
    // fixed position.
    dialog().BaudCombo->setCurrentIndex(rates.indexOf("921600"));
    RunHandler([&] { dialog().Button2Click(); });
    ASSERT_EQ(session.ConnectionMode(), cmRS232);
    // The rate is asked of the pty itself, not of the session, which could only repeat what it was
    // told. An empty LineRefused() then means no line setting was turned down.
    EXPECT_EQ(com1.lineRate(), 921600u);
    EXPECT_EQ(session.LineRefused(), "");
}

TEST_F(ConnectDialog, APortOutsideCom1ToCom9IsRefusedAsTypedWithTheRange) {
    // COM1 is there: a number that wrapped round to it would open it.
    PtyPair com1(1);
    TConnect& d = dialog();
    d.SetPageIndex(0);
    // Cut to one byte, 257 would become 1 and open COM1; 65537 does so in 16 bits too. 0 and 10
    // lie just outside the range, and " 300" checks that the message keeps the leading space.
    for (const char* typed : {"257", "-1", "0", "10", "255", "256", "65537", " 300"}) {
        SCOPED_TRACE(typed);
        d.PortEdit->setText(typed);
        boxes.clear();
        RunHandler([&] { d.Button2Click(); });
        ASSERT_EQ(boxes.requests().size(), 1);
        EXPECT_EQ(boxes.requests()[0].kind, DialogRequest::MessageDlg);
        EXPECT_EQ(boxes.requests()[0].type, mtError);
        EXPECT_EQ(boxes.requests()[0].text,
                  QString("Cannot connect to RS232 port ") + typed +
                      "\nThe port is a number from 1 to 9 (COM1 to COM9).");
        EXPECT_EQ(session.ConnectionMode(), cmNone);
        EXPECT_FALSE(session.Serial()->Active());
        // COM1 is checked for every text, since a wrapped number would show up as this device
        // being opened.
        EXPECT_TRUE(com1.isFree());
    }
    // Port 1 itself opens.
    d.PortEdit->setText("1");
    // The counter-check: the same device opens with a proper number, so the refusals above were
    // not caused by the pty.
    RunHandler([&] { d.Button2Click(); });
    EXPECT_EQ(session.ConnectionMode(), cmRS232);
}

TEST_F(ConnectDialog, APageBroughtUpByKeyboardIsThePageConnectUses) {
    program.write(program.iniPath(), "[Connection]\r\nTCPIPAddress=127.0.0.1\r\n"
                                     "TCPIPClientPort=1\r\nPage=7\r\n");
    recreate();
    TConnect& d = dialog();
    // The dialog has to be on screen, or the isVisible() check on the page below could not
    // succeed.
    d.show();
    ASSERT_EQ(d.PageIndex(), -1); // no page shown at start
    d.PageControl1->setFocus();
    // Ctrl+Tab is the tab widget's own key for the next page. The page changes without
    // SetPageIndex(), and PageIndex() must still follow.
    QTest::keyClick(d.PageControl1, Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(d.PageControl1->currentIndex(), 1);
    EXPECT_TRUE(d.PageControl1->currentWidget()->isVisible());
    EXPECT_EQ(d.PageIndex(), 1);
    RunHandler([&] { d.Button2Click(); });
    EXPECT_EQ(session.ConnectionMode(), cmTCPClient);
    // One report, that connecting has begun, shows the TCP branch was taken. The outcome of the
    // attempt is not waited for.
    EXPECT_EQ(reports, QList<TLinkEvent>({leConnecting}));

    // And back to the first page the same way.
    QTest::keyClick(d.PageControl1, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(d.PageIndex(), 0);
    d.hide();
}

TEST_F(ConnectDialog, TcpPortTextsThatAreNoNumbersStopBeforeConnecting) {
    TConnect& d = dialog();
    d.SetPageIndex(1);
    d.ClientAddressEdit->setText("127.0.0.1");
    d.ClientPortEdit->setText("twenty");
    RunHandler([&] { d.Button2Click(); });
    // The message quotes the text as typed, and it is the only box: the attempt ends there.
    EXPECT_EQ(boxes.texts(), QStringList({"'twenty' is not a valid integer value"}));
    EXPECT_EQ(session.ConnectionMode(), cmNone);
    EXPECT_EQ(session.ControlSocket()->Mode(), lmIdle);
    EXPECT_TRUE(reports.isEmpty()); // no "Trying to connect": ConnectTo never ran

    // An empty address: the dialog closes, the link stays idle.
    d.ClientAddressEdit->setText("");
    d.ClientPortEdit->setText("23");
    RunHandler([&] { d.Button2Click(); });
    EXPECT_EQ(d.result(), int(mrOk));
    // ConnectionMode() tells what was asked for, the socket's Mode() what is running. With an
    // empty address the first says client while the second stays idle.
    EXPECT_EQ(session.ConnectionMode(), cmTCPClient);
    EXPECT_EQ(session.TCPPort(), "23");
    EXPECT_EQ(session.ControlSocket()->Mode(), lmIdle);
}

TEST_F(ConnectDialog, AServerPortInUseStillClosesTheDialog) {
    QTcpServer holder;
    // With no port given, the system picks a free one, and holder keeps it taken until the test
    // ends.
    ASSERT_TRUE(holder.listen(QHostAddress::Any));
    listen(holder.serverPort());
    EXPECT_EQ(dialog().result(), int(mrOk));
    // As with the empty client address, the mode is set though the socket is idle. A failed listen
    // shows no box and still closes the dialog with mrOk.
    EXPECT_EQ(session.ConnectionMode(), cmTCPServer);
    EXPECT_EQ(session.ControlSocket()->Mode(), lmIdle);
    EXPECT_TRUE(boxes.requests().isEmpty());
}

} // namespace

// The connection dialog: its settings at start, Defaults, and Connect with
// its three branches and its messages.

#include "tests/support/main_window.h"

#include "platform/profile.h"
#include "serial/serial32.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace {

class ConnectDialog : public MainWindowTest {};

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
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(form().FEdit(n)->text(), "");
}

TEST_F(ConnectDialog, ReadsItsSettingsByTheStoreRules) {
    program.write(program.iniPath(), "[Connection]\r\nPort=\r\nBaud=56700\r\nParity=0x2\r\n"
                                     "DataBits=letters\r\nStopBits=9\r\nTCPIPClient=0\r\nPage=7\r\n"
                                     "[FunctionKeys]\r\nF3=  padded  \r\nF4=\"quoted\"\r\n");
    destroyForms();
    openForms();
    TConnect& d = dialog();
    EXPECT_EQ(d.PortEdit->text(), ""); // present but empty: not the default
    EXPECT_EQ(d.BaudCombo->currentText(), "56700");
    EXPECT_EQ(d.ParityCombo->currentText(), "Even");
    EXPECT_EQ(d.DataBitsCombo->currentIndex(), 1); // not a number: the default
    EXPECT_EQ(d.StopBitsCombo->currentIndex(), -1);
    EXPECT_FALSE(d.ClientRadio->isChecked());
    EXPECT_FALSE(d.ServerRadio->isChecked());
    EXPECT_EQ(d.PageIndex(), -1);
    EXPECT_EQ(form().FEdit(3)->text(), "padded");
    EXPECT_EQ(form().FEdit(4)->text(), "quoted");

    // No page shown: Connect closes the links and does nothing more.
    RunHandler([&] { d.Button2Click(); });
    EXPECT_EQ(form().ConnectionMode, cmNone);
    EXPECT_TRUE(boxes.requests().isEmpty());

    TIniFile ini(program.iniPath());
    d.WriteSettings(ini);
    EXPECT_EQ(ini.ReadInteger("Connection", "Page", 0), -1);
    EXPECT_EQ(ini.ReadInteger("Connection", "StopBits", 0), -1);
}

TEST_F(ConnectDialog, DefaultsResetTheLineSettingsOnly) {
    TConnect& d = dialog();
    d.PortEdit->setText("4");
    d.BaudCombo->setEditText("300");
    d.ParityCombo->setCurrentIndex(3);
    d.DataBitsCombo->setCurrentIndex(0);
    d.StopBitsCombo->setCurrentIndex(1);
    d.FlowCombo->setCurrentIndex(2);
    d.ClientAddressEdit->setText("10.0.0.5");
    d.ServerRadio->setChecked(true);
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

TEST_F(ConnectDialog, BadSerialSettingsGiveTheirMessagesAndLeaveEverythingClosed) {
    LoopbackServer server;
    connectClient("127.0.0.1", server.port()); // a link that was open before
    ASSERT_EQ(form().ConnectionMode, cmTCPClient);

    TConnect& d = dialog();
    d.SetPageIndex(0);
    d.PortEdit->setText("abc");
    boxes.clear();
    RunHandler([&] { d.Button2Click(); });
    ASSERT_EQ(boxes.requests().size(), 1);
    EXPECT_EQ(boxes.requests()[0].kind, DialogRequest::MessageBox);
    EXPECT_EQ(boxes.requests()[0].text, "There is a problem with your connection parameters.");
    EXPECT_EQ(boxes.requests()[0].caption, "Varnolt");
    EXPECT_EQ(form().ConnectionMode, cmNone);
    EXPECT_EQ(form().ControlSocket->Mode(), 0);

    // A port that is not there: COM7 mapped to a path with no device.
    program.write(program.iniPath(),
                  "[Ports]\r\nCOM7=" + program.path("no-such-device").toLatin1() + "\r\n");
    d.PortEdit->setText("7");
    boxes.clear();
    RunHandler([&] { d.Button2Click(); });
    ASSERT_EQ(boxes.requests().size(), 1);
    EXPECT_EQ(boxes.requests()[0].kind, DialogRequest::MessageDlg);
    EXPECT_EQ(boxes.requests()[0].type, mtError);
    EXPECT_EQ(boxes.requests()[0].text, "Cannot connect to RS232 port 7");
    EXPECT_EQ(form().ConnectionMode, cmNone);
    EXPECT_FALSE(form().Serial->Active());

    // Baud 56700 from the list: the port keeps its rate; the window shows the typed one.
    d.BaudCombo->setEditText("56700");
    RunHandler([&] { d.Button2Click(); });
    EXPECT_EQ(form().BaudRate, 56700);
    EXPECT_EQ(form().Serial->Baud(), 9600);
}

TEST_F(ConnectDialog, TcpPortTextsThatAreNoNumbersStopBeforeConnecting) {
    TConnect& d = dialog();
    d.SetPageIndex(1);
    d.ClientAddressEdit->setText("127.0.0.1");
    d.ClientPortEdit->setText("twenty");
    RunHandler([&] { d.Button2Click(); });
    EXPECT_EQ(boxes.texts(), QStringList({"'twenty' is not a valid integer value"}));
    EXPECT_EQ(form().ConnectionMode, cmNone);
    EXPECT_EQ(form().ControlSocket->Mode(), 0);
    EXPECT_TRUE(lines().isEmpty()); // no "Trying to connect": ConnectTo never ran

    // An empty address: the dialog closes, the link stays idle.
    d.ClientAddressEdit->setText("");
    d.ClientPortEdit->setText("23");
    RunHandler([&] { d.Button2Click(); });
    EXPECT_EQ(d.result(), int(mrOk));
    EXPECT_EQ(form().ConnectionMode, cmTCPClient);
    EXPECT_EQ(form().TCPPort, "23");
    EXPECT_EQ(form().ControlSocket->Mode(), 0);
}

TEST_F(ConnectDialog, AServerPortInUseStillClosesTheDialog) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any));
    listen(holder.serverPort());
    EXPECT_EQ(dialog().result(), int(mrOk));
    EXPECT_EQ(form().ConnectionMode, cmTCPServer);
    EXPECT_EQ(form().ControlSocket->Mode(), 0);
    EXPECT_TRUE(boxes.requests().isEmpty());
}

} // namespace

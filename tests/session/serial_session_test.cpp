// The session on a serial port: a pty pair stands in for the device on COM3.

#include "platform/comm/comm.h"
#include "serial/serial32.h"
#include "session/line_choice.h"
#include "tests/session/session_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/pty_pair.h"

namespace {

class SerialSession : public SessionTest {
protected:
    static TConnectionRequest serial(const QByteArray& port = "3",
                                     const QByteArray& baud = "19200") {
        TConnectionRequest r;
        r.page = 0;
        r.portText = port;
        r.baudText = baud;
        r.parityIndex = 2;
        r.dataBitsIndex = 0;
        r.stopBitsIndex = 1;
        r.flowIndex = 0;
        return r;
    }

    PtyPair device{3};
};

TEST_F(SerialSession, OpensWithTheRequestsSettingsReceivesAndSends) {
    ASSERT_EQ(session.Open(serial()), TOpenResult::Opened);
    EXPECT_EQ(session.ConnectionMode(), cmRS232);
    TSerial32& port = *session.Serial();
    ASSERT_TRUE(port.Active());
    EXPECT_EQ(port.Port(), 3);
    EXPECT_EQ(port.Baud(), 19200);
    EXPECT_EQ(port.Parity(), paEven);
    EXPECT_EQ(port.DataBits(), d7bit);
    EXPECT_EQ(port.StopBits(), st2bit);
    EXPECT_EQ(port.NotifyErrors(), neEvent);
    EXPECT_EQ(session.BaudRate(), 19200);
    EXPECT_TRUE(reports.isEmpty()); // a serial link makes no link reports
    // A pty has no parity and no 7-bit characters: the port opens with what
    // it took, and the session says what that is.
    EXPECT_EQ(session.LineRefused(), "COM3 refused 7 data bits, even parity; in effect 19200 baud, "
                                     "8 data bits, no parity, 2 stop bits");

    const TStatusInput facts = session.StatusInput();
    EXPECT_TRUE(facts.serialActive);
    EXPECT_EQ(facts.serialPort, 3);
    EXPECT_EQ(facts.serialParity, int(paEven));
    EXPECT_TRUE(facts.serialSevenBits);
    EXPECT_TRUE(facts.serialTwoStopBits);

    // Each receive event of the port comes out as a signal.
    int events = 0;
    QObject::connect(&session, &TLinkSession::SerialRxData, [&](QObject* sender) {
        EXPECT_EQ(sender, &port);
        ++events;
    });
    ASSERT_TRUE(WaitUntil([&] { return CommWaitOutstanding(port.ComHandle()); }));
    device.send("OK\r\n");
    EXPECT_EQ(takeUntil(4), "OK\r\n");
    EXPECT_EQ(session.RxCount(), 4);
    EXPECT_TRUE(WaitUntil([&] { return events > 0; }));
    session.CountLineError(); // the last status read found no line error
    EXPECT_EQ(session.ErrorCount(), 0);

    session.TransmitText(QByteArray("AT\0\r", 4));
    EXPECT_EQ(device.receive(4), QByteArray("AT\0\r", 4));
    EXPECT_EQ(session.TxCount(), 4);

    session.Close();
    EXPECT_FALSE(port.Active());
    EXPECT_EQ(session.ConnectionMode(), cmNone);
    EXPECT_FALSE(session.StatusInput().serialActive);
}

TEST_F(SerialSession, ATakeOfAtMostSomeBytesLeavesTheRestInThePort) {
    ASSERT_EQ(session.Open(serial()), TOpenResult::Opened);
    device.send("0123456789");
    ASSERT_TRUE(WaitUntil([&] { return session.Serial()->RxWaiting() == 10; }));
    EXPECT_EQ(session.TakeReceived(4), "0123");
    EXPECT_EQ(session.RxCount(), 4); // only what was taken
    EXPECT_EQ(session.Serial()->RxWaiting(), 6);
    EXPECT_EQ(session.TakeReceived(0), "");
    EXPECT_EQ(session.TakeReceived(), "456789");
    EXPECT_EQ(session.RxCount(), 10);
}

TEST_F(SerialSession, DtrAndRtsAreRememberedPerPort) {
    ASSERT_EQ(session.Open(serial()), TOpenResult::Opened);
    EXPECT_FALSE(session.Serial()->DtrOn()); // held off until the user raises them
    session.SetDtr(true);
    EXPECT_TRUE(session.Serial()->DtrOn());
    EXPECT_EQ(session.StatusInput().serialDtr, 1);
    EXPECT_EQ(session.StatusInput().serialRts, 0);
    EXPECT_TRUE(ReadLineChoice(3).dtr);
    EXPECT_FALSE(ReadLineChoice(3).rts);

    PtyPair other(4);
    ASSERT_EQ(session.Open(serial("4")), TOpenResult::Opened);
    EXPECT_FALSE(session.Serial()->DtrOn()); // another port, its own choice
    ASSERT_EQ(session.Open(serial("3")), TOpenResult::Opened);
    EXPECT_TRUE(session.Serial()->DtrOn());

    TConnectionRequest cts = serial();
    cts.flowIndex = 1; // RTS-CTS: RTS is the flow control's
    ASSERT_EQ(session.Open(cts), TOpenResult::Opened);
    EXPECT_EQ(session.StatusInput().serialRts, -1);
    EXPECT_EQ(session.StatusInput().serialDtr, 1);
}

TEST_F(SerialSession, TheRateTypedIsTheRateTheLineRunsAt) {
    for (const char* typed : {"56700", "110", "921600", "3000000", "250000"}) {
        SCOPED_TRACE(typed);
        TConnectionRequest plain = serial("3", typed);
        plain.parityIndex = 0;
        plain.dataBitsIndex = 1;
        ASSERT_EQ(session.Open(plain), TOpenResult::Opened);
        EXPECT_EQ(session.LineRefused(), ""); // a pty takes 8N2 at any rate
        EXPECT_EQ(session.Serial()->Baud(), QByteArray(typed).toInt());
        EXPECT_EQ(device.lineRate(), QByteArray(typed).toUInt());
        EXPECT_EQ(session.BaudRate(), QByteArray(typed).toInt());
        EXPECT_EQ(session.StatusInput().baudRate, QByteArray(typed).toInt());
    }
    // No rate at all: said as a bad setting, nothing opened.
    for (const char* typed : {"0", "-9600"}) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(session.Open(serial("3", typed)), TOpenResult::BadParameters);
        EXPECT_EQ(session.ConnectionMode(), cmNone);
        EXPECT_FALSE(session.Serial()->Active());
        EXPECT_EQ(session.Serial()->Baud(), 250000); // the component keeps its rate
    }
}

TEST_F(SerialSession, TheDescriptionReadsTheFieldsAsTheyStandNow) {
    ASSERT_EQ(session.Open(serial()), TOpenResult::Opened);
    TConnectionRequest edited = serial("4", "300"); // changed in the dialog, then cancelled
    edited.parityIndex = 4;
    const TConnectionTextInput text = session.ConnectionTextInput(edited);
    EXPECT_EQ(text.mode, cmRS232);
    EXPECT_EQ(text.portText, "4");
    EXPECT_EQ(text.baudRate, 19200); // the rate of the last connect attempt
    EXPECT_EQ(text.parityIndex, 4);
    EXPECT_EQ(session.StatusInput().serialPort, 3); // the panels keep the port's
}

TEST_F(SerialSession, FailuresLeaveEverythingClosed) {
    LoopbackServer server; // a link that was open before
    session.Open(clientRequest("127.0.0.1", server.port()));
    ASSERT_EQ(session.ConnectionMode(), cmTCPClient);

    EXPECT_EQ(session.Open(serial("abc")), TOpenResult::BadParameters);
    EXPECT_EQ(session.ConnectionMode(), cmNone);
    EXPECT_EQ(session.ControlSocket()->Mode(), lmIdle);
    EXPECT_EQ(session.Open(serial("3", "fast")), TOpenResult::BadParameters);
    EXPECT_EQ(session.Serial()->Port(), 3); // what was set before the failure stays set

    ASSERT_TRUE(device.hold());
    EXPECT_EQ(session.Open(serial()), TOpenResult::PortNotOpened);
    EXPECT_EQ(session.ConnectionMode(), cmNone);
    EXPECT_FALSE(session.Serial()->Active());
    device.release();

    // A port that is not there: COM7 mapped to a path with no device.
    program.write(program.iniPath(),
                  "[Ports]\r\nCOM7=" + program.path("no-such-device").toLatin1() + "\r\n");
    LogCapture log(QStringLiteral("varnolt.session"));
    EXPECT_EQ(session.Open(serial("7")), TOpenResult::PortNotOpened);
    EXPECT_EQ(session.Serial()->Port(), 7);
    // The developer log says why, as the platform gave it.
    const QString cause = session.Serial()->ErrorCause().describe();
    EXPECT_FALSE(cause.isEmpty());
    EXPECT_EQ(log.linesWith({"COM7 did not open: " + cause}).size(), 1) << cause.toStdString();
    EXPECT_TRUE(boxes.requests().isEmpty()); // the dialog shows the messages, not the session

    // A number outside COM1 to COM9 sets nothing, COM1 (where 257 would
    // wrap to) least of all.
    for (const char* port : {"257", "-1", "0", "10", "255"}) {
        EXPECT_EQ(session.Open(serial(port)), TOpenResult::NoSuchPort) << port;
        EXPECT_EQ(session.Serial()->Port(), 7) << port;
        EXPECT_FALSE(session.Serial()->Active());
    }
}

} // namespace

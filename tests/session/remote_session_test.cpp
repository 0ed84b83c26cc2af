// A serial port on another machine as the session uses it: ser2net on a pty
// pair behind COM5, a plain TCP port, a server that reports line errors,
// hosts that cannot be reached, and a server that goes away and comes back.

#include "platform/files/app_files.h"
#include "platform/files/profile.h"
#include "serial/serial32.h"
#include "session/serial_failure.h"
#include "tests/session/session_fixture.h"
#include "tests/support/pty_pair.h"
#include "tests/support/serial_servers.h"

#include <QElapsedTimer>
#include <termios.h>

namespace {

// Takes ints so that values above 127 can be listed as they are; each is narrowed to one byte, so
// 255 becomes 0xFF. A 0x00 stays in the middle of the result, where a string literal turned into a
// QByteArray would end at it.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int v : values)
        out.append(char(v));
    return out;
}

// Collects what the session signals about its port: a lost port is appended to a list and a return
// is counted, so a test sees repeated signals as well as missing ones.
class RemoteSession : public SessionTest {
protected:
    RemoteSession() {
        QObject::connect(&session, &TLinkSession::SerialLost,
                         [this](int port, const QString& device) {
                             lost.append({port, device});
                         });
        QObject::connect(&session, &TLinkSession::SerialReturned, [this] { ++returned; });
    }
    // Must run before Open, which finds the address of port 5 through this entry. A later call
    // takes effect at the next Open, as the test with two unreachable hosts relies on.
    static void mapCom5(const QByteArray& url) {
        TIniFile(SettingsFileName()).WriteString("Ports", "COM5", url);
    }
    // The request is the same as for a local port; nothing in it says that the port is remote.
    // Flow index 3 asks for XON/XOFF, and stop bits index 1 means two stop bits.
    static TConnectionRequest com5(int flowIndex = 0) {
        TConnectionRequest r;
        r.page = 0;
        r.portText = "5";
        r.baudText = "38400";
        r.parityIndex = 0;
        r.dataBitsIndex = 1;
        r.stopBitsIndex = 1;
        r.flowIndex = flowIndex;
        return r;
    }

    QList<QPair<int, QString>> lost;
    int returned = 0;
};

} // namespace

TEST_F(RemoteSession, Ser2netCarriesTheLinkAndTakesItsSettings) {
    // Declared before the server, which needs its slave path, and so destroyed after it.
    PtyPair board(9);
    Ser2net server(board.slavePath());
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    mapCom5(server.url());

    ASSERT_EQ(session.Open(com5()), TOpenResult::Opened)
        << session.Serial()->ErrorCause().describe().toStdString();
    EXPECT_EQ(session.ConnectionMode(), cmRS232);
    // Empty means that the server took the line settings; the plain TCP test below shows the text
    // that stands here otherwise.
    EXPECT_EQ(session.LineRefused(), "");
    // Read from the pty behind the server, so it proves that the rate travelled the whole way and
    // was not just accepted by the session.
    EXPECT_EQ(board.lineRate(), 38400u);
    // 0xFF starts a command in the telnet protocol that RFC 2217 builds on, so it travels doubled;
    // CR and NUL are special there too. Six bytes in and the same six out show that the escaping
    // is undone exactly once.
    board.send(bytes({'o', 'k', 0xFF, 0x00, '\r', '\n'}));
    EXPECT_EQ(takeUntil(6), bytes({'o', 'k', 0xFF, 0x00, '\r', '\n'}));
    ASSERT_TRUE(session.TransmitText(bytes({'A', 'T', 0xFF, '\r'})));
    EXPECT_EQ(board.receive(4), bytes({'A', 'T', 0xFF, '\r'}));

    // XON/XOFF reaches the board's line both ways.
    ASSERT_EQ(session.Open(com5(3)), TOpenResult::Opened)
        << session.Serial()->ErrorCause().describe().toStdString();
    EXPECT_EQ(session.LineRefused(), "") << session.LineRefused().toStdString();
    termios t{};
    ASSERT_EQ(tcgetattr(board.slaveFd(), &t), 0);
    // The mask leaves the other input flags out of the comparison; both of these have to be set.
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
    session.Close();
}

TEST_F(RemoteSession, APlainTcpPortIsSaidOnceAndCarriesBytesAsTheyAre) {
    ScriptedServer server("");
    mapCom5(server.url());
    ASSERT_EQ(session.Open(com5()), TOpenResult::Opened);
    EXPECT_EQ(session.LineRefused(),
              QStringLiteral("127.0.0.1:%1 offers no serial control; connected as a plain link")
                  .arg(server.port()));
    // With telnet decoding still on, 0xFF and the byte after it would be read as a command. On a
    // plain link all three bytes have to come through.
    server.send(bytes({0xFF, 'x', 0xFF}));
    EXPECT_EQ(takeUntil(3), bytes({0xFF, 'x', 0xFF}));
    session.Close();
}

TEST_F(RemoteSession, LineErrorsTheServerReportsAreCounted) {
    // DO COM-PORT-OPTION, BINARY both ways.
    ScriptedServer server(bytes({255, 253, 44, 255, 253, 0, 255, 251, 0}));
    mapCom5(server.url());
    ASSERT_EQ(session.Open(com5()), TOpenResult::Opened);
    // Also empties the receive ring, so the takes below see nothing from before this point.
    session.ResetCounters();
    // NOTIFY-LINESTATE: a framing error, then a break.
    server.send(bytes({255, 250, 44, 106, 0x08, 255, 240, 'a'}));
    // The notification precedes 'a' in the stream, so getting exactly "a" shows that its bytes
    // were filtered out. It also means the first error was read before the second is sent, and the
    // two cannot arrive as one.
    EXPECT_EQ(takeUntil(1), "a");
    server.send(bytes({255, 250, 44, 106, 0x10, 255, 240, 'b'}));
    EXPECT_EQ(takeUntil(1), "b");
    // Polled with a take before each look, so the count need not be complete at the moment 'b'
    // arrives.
    EXPECT_TRUE(WaitUntil([&] {
        session.TakeReceived();
        return session.ErrorCount() == 2;
    }));
    session.Close();
}

// An unreachable host gives the same result as a missing device; only the recorded cause tells
// them apart, and the failure text is built from that.
TEST_F(RemoteSession, AHostThatCannotBeReachedIsAPortThatCannotBeOpened) {
    const uint16_t refusing = FreeTcpPort();
    mapCom5("rfc2217://127.0.0.1:" + QByteArray::number(refusing));
    EXPECT_EQ(session.Open(com5()), TOpenResult::PortNotOpened);
    EXPECT_EQ(SerialFailureText(5, session.Serial()->ErrorCause()),
              QStringLiteral("Cannot connect to RS232 port 5\n127.0.0.1:%1 refused the connection: "
                             "no serial port server listens there")
                  .arg(refusing));
    // The top-level domain .invalid is reserved and never resolves, so this fails at the name
    // lookup and not at the connect.
    mapCom5("rfc2217://no-such-host.invalid:7001");
    EXPECT_EQ(session.Open(com5()), TOpenResult::PortNotOpened);
    EXPECT_TRUE(SerialFailureText(5, session.Serial()->ErrorCause())
                    .startsWith("Cannot connect to RS232 port 5\nThe host no-such-host.invalid is "
                                "not found"));
}

TEST_F(RemoteSession, AServerThatGoesAwayIsALostPortAndReturnsWhenItIsBack) {
    PtyPair board(9);
    Ser2net server(board.slavePath());
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    mapCom5(server.url());
    ASSERT_EQ(session.Open(com5()), TOpenResult::Opened);
    board.send("bye");
    // Waits on the port's own queue without taking. The bytes must have arrived before the server
    // stops, and must still be untaken for the check after the loss.
    ASSERT_TRUE(WaitUntil([&] { return session.Serial()->RxWaiting() == 3; }));

    QElapsedTimer timer;
    timer.start();
    server.stop();
    // The wait allows more than the second that is checked next, so a slow detection fails with
    // its measured time.
    ASSERT_TRUE(WaitUntil([&] { return !lost.isEmpty(); }, 5000));
    EXPECT_LT(timer.elapsed(), 1000);
    // For a remote port the signal carries the mapped URL where a local one carries the device
    // path.
    EXPECT_EQ(lost, (QList<QPair<int, QString>>{{5, QString::fromLatin1(server.url())}}));
    EXPECT_EQ(session.ConnectionMode(), cmNone);
    EXPECT_EQ(session.TakeReceived(), "bye");

    // Tried every WatchMs while it is away, without holding the window.
    QElapsedTimer longest;
    // Longest of eight event loop runs of 100 ms each. An attempt to reconnect that blocked the
    // thread would stretch its run; the limit of 600 leaves about 500 ms for that.
    qint64 slowest = 0;
    for (int i = 0; i < 8; ++i) {
        longest.start();
        RunEventLoop(100);
        slowest = std::max(slowest, longest.elapsed());
    }
    EXPECT_LT(slowest, 600);
    EXPECT_EQ(returned, 0);

    // The mapping is not written again, so the session can only find the server at the address it
    // had before.
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return returned == 1; }, 10000));
    EXPECT_EQ(session.ConnectionMode(), cmRS232);
    board.send("back");
    EXPECT_EQ(takeUntil(4), "back");
    session.Close();
}

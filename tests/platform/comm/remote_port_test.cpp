// The comm calls on a serial port of another machine: against ser2net on a
// pty pair, pyserial's RFC 2217 server on loop://, a plain TCP port, and a
// scripted server for what real servers never send.
#include "platform/comm/comm.h"
#include "platform/comm/remote_connect.h"
#include "platform/comm/telnet.h"
#include "platform/files/app_files.h"
#include "platform/files/profile.h"
#include "tests/support/pty_pair.h"
#include "tests/support/serial_servers.h"
#include "tests/support/serial_wait.h"
#include "tests/support/temp_program.h"

#include <QElapsedTimer>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

using namespace comm::telnet;

namespace {

constexpr int RemotePortNumber = 5;

// Writes the entry that openRemote's COM5 is looked up by. A later call replaces it for the next
// open, which the loop over unreachable hosts relies on.
void mapRemote(const QByteArray& url) {
    TIniFile(SettingsFileName()).WriteString("Ports", "COM5", url);
}

HANDLE openRemote() {
    return CreateFileA("\\\\.\\COM5", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
}

// Flow control stays off because the structure starts zeroed; tests that want XON/XOFF set fOutX
// and fInX on the result.
DCB lineDcb(DWORD rate, BYTE bits, BYTE parity, BYTE stop) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = rate;
    dcb.fBinary = 1;
    dcb.ByteSize = bits;
    dcb.Parity = parity;
    dcb.StopBits = stop;
    dcb.XonChar = 17;
    dcb.XoffChar = 19;
    return dcb;
}

void setTimeouts(HANDLE port) {
    // MAXDWORD with two zeros makes a read return at once with whatever is there, which receive
    // depends on to keep its own deadline. Writes get 10 ms a byte plus 1000 ms, so 1010 ms for
    // one byte.
    COMMTIMEOUTS t{MAXDWORD, 0, 0, 10, 1000};
    ASSERT_TRUE(SetCommTimeouts(port, &t));
}

// Reading the errors also clears them, so a second call returns 0 unless something new has
// happened.
DWORD errorsOf(HANDLE port) {
    DWORD errors = 0;
    EXPECT_TRUE(ClearCommError(port, &errors, nullptr));
    return errors;
}

// Everything the port receives until count bytes came or the time is up.
QByteArray receive(HANDLE port, qsizetype count, int timeoutMs = 10000) {
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    // Can return more than count, since a read takes all that is waiting up to the chunk's size.
    // Comparing the whole result therefore also catches surplus bytes that came along. When time
    // runs out it returns the short result and leaves the failure to the caller's comparison.
    while (got.size() < count && timer.elapsed() < timeoutMs) {
        char chunk[8192];
        DWORD n = 0;
        EXPECT_TRUE(ReadFile(port, chunk, sizeof chunk, &n, nullptr));
        // An empty read does not wait, so without this pause the loop would spin.
        if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        got.append(chunk, n);
    }
    return got;
}

// The send queue may take only part of the bytes, or none when it is full, so the rest is offered
// again from done onwards. Success means the queue took everything, not that the other side has
// it.
void sendAll(HANDLE port, const QByteArray& bytes) {
    qsizetype done = 0;
    QElapsedTimer timer;
    timer.start();
    while (done < bytes.size() && timer.elapsed() < 10000) {
        DWORD queued = 0;
        ASSERT_TRUE(
            CommQueueWrite(port, bytes.constData() + done, DWORD(bytes.size() - done), &queued));
        done += queued;
        if (!queued) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A fatal failure here ends only this helper; the calling test goes on to its own checks.
    ASSERT_EQ(done, bytes.size());
}

// Gives 256 bytes a round, so 4 rounds are 1024 bytes. The values include 255, which Telnet uses
// as IAC, and 17 and 19, the XON and XOFF characters.
QByteArray everyByte(int rounds) {
    QByteArray all;
    for (int r = 0; r < rounds; ++r)
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
    return all;
}

bool twoStopBits(const PtyPair& pty) {
    termios t{};
    return tcgetattr(pty.slaveFd(), &t) == 0 && (t.c_cflag & CSTOPB);
}

// Returns 0 both when neither flag is set and when the line cannot be read.
tcflag_t xonXoff(const PtyPair& pty) {
    termios t{};
    return tcgetattr(pty.slaveFd(), &t) == 0 ? t.c_iflag & (IXON | IXOFF) : 0;
}

DWORD modemLines(HANDLE port) {
    // If the call wrote nothing, the failure message would show 65535 and not a believable set of
    // lines.
    DWORD status = 0xFFFF;
    EXPECT_TRUE(GetCommModemStatus(port, &status));
    return status;
}

// Takes ints because Telnet codes such as IAC (255) do not fit a signed char and would be refused
// as narrowing in a list of chars.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int v : values)
        out.append(char(v));
    return out;
}

// What a Telnet server with serial control says first.
const QByteArray ControlGreeting =
    bytes({IAC, DO, 44, IAC, DO, 0, IAC, WILL, 0, IAC, DO, 3, IAC, WILL, 3});

} // namespace

TEST(RemotePort, Ser2netTakesTheLineAndCarriesEveryByteBothWays) {
    TempProgramFolder folder;
    // The pair takes number 9, which leaves COM5 to the server's address. The port under test thus
    // reaches the pty only through the server.
    PtyPair device(9);
    Ser2net server(device.slavePath());
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    mapRemote(server.url());
    const HANDLE port = openRemote();
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << lastCommError().describe().toStdString();
    setTimeouts(port);

    // The rate and the stop bits arrive at the device's line, as its
    // termios says.
    DCB dcb = lineDcb(57600, 8, NOPARITY, TWOSTOPBITS);
    EXPECT_TRUE(SetCommState(port, &dcb)) << lastCommError().describe().toStdString();
    // Another process applies the setting, so the pty's termios is polled until it agrees.
    EXPECT_TRUE(
        waitWithoutEvents([&] { return device.lineRate() == 57600 && twoStopBits(device); }));
    // Changes both values again, so the line is seen to follow each request and not just to have
    // started out that way.
    dcb = lineDcb(9600, 8, NOPARITY, ONESTOPBIT);
    EXPECT_TRUE(SetCommState(port, &dcb));
    EXPECT_TRUE(
        waitWithoutEvents([&] { return device.lineRate() == 9600 && !twoStopBits(device); }));

    // Every byte value, 255 included, passes exactly, both ways.
    const QByteArray all = everyByte(4);
    device.send(all);
    EXPECT_EQ(receive(port, all.size()), all);
    // The 1024 bytes hold four of value 255, which Telnet doubles on the wire. The device must get
    // each of them once.
    sendAll(port, all);
    EXPECT_EQ(device.receive(int(all.size())), all);

    // XON/XOFF reaches the device's line both ways, and goes again.
    dcb.fOutX = dcb.fInX = 1;
    // The same DCB is sent again with only the flow control changed, so the rate and stop bits
    // stay as they were.
    EXPECT_TRUE(SetCommState(port, &dcb)) << lastCommError().describe().toStdString();
    EXPECT_TRUE(waitWithoutEvents([&] { return xonXoff(device) == (IXON | IXOFF); }));
    dcb.fOutX = dcb.fInX = 0;
    EXPECT_TRUE(SetCommState(port, &dcb)) << lastCommError().describe().toStdString();
    EXPECT_TRUE(waitWithoutEvents([&] { return xonXoff(device) == 0; }));
    EXPECT_TRUE(CloseHandle(port));
}

TEST(RemotePort, APortInUseAtTheServerIsRefusedWithWhatTheServerSaid) {
    TempProgramFolder folder;
    PtyPair device(9);
    Ser2net server(device.slavePath());
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    mapRemote(server.url());
    // Stays open through the second attempt, as the server's port has to be in use for the
    // refusal.
    const HANDLE first = openRemote();
    ASSERT_NE(first, INVALID_HANDLE_VALUE) << lastCommError().describe().toStdString();
    EXPECT_EQ(openRemote(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The server's words come before its close, but our greeting still unread
    // there turns the close into a reset that can take them away.
    const QString closed =
        QStringLiteral("127.0.0.1:%1 closed the connection at once").arg(server.port());
    // Copied at once, so that both comparisons and the message use the same text.
    const QString text = lastCommError().text;
    EXPECT_TRUE(text == closed ||
                text == closed + QStringLiteral(", saying \"Port already in use\""))
        << text.toStdString();
    // The refused attempt must not disturb the connection that already holds the port.
    EXPECT_FALSE(CommDeviceGone(first));
    EXPECT_TRUE(CloseHandle(first));
}

TEST(RemotePort, APortJustClosedOpensAgainAtOnce) {
    // As a connect with new settings does: the server may still hold the
    // port for the connection just ended.
    TempProgramFolder folder;
    PtyPair device(9);
    Ser2net server(device.slavePath());
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    mapRemote(server.url());
    for (int round = 0; round < 5; ++round) {
        // The test itself does not wait or retry, so the open has to get past a server that is
        // still letting go of the last connection.
        const HANDLE port = openRemote();
        ASSERT_NE(port, INVALID_HANDLE_VALUE)
            << round << ": " << lastCommError().describe().toStdString();
        EXPECT_TRUE(CloseHandle(port));
    }
}

TEST(RemotePort, PyserialServerLoopsDtrAndRtsAndTakesABreak) {
    TempProgramFolder folder;
    PyserialServer server;
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    mapRemote(server.url());
    const HANDLE port = openRemote();
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << lastCommError().describe().toStdString();
    setTimeouts(port);
    DCB dcb = lineDcb(19200, 8, EVENPARITY, ONESTOPBIT);
    EXPECT_TRUE(SetCommState(port, &dcb)) << lastCommError().describe().toStdString();

    // DTR comes back as DSR and RTS as CTS, each as the server reports it.
    struct Step {
        DWORD func;
        DWORD line;
        bool on;
    } steps[] = {{SETDTR, MS_DSR_ON, true},
                 {CLRDTR, MS_DSR_ON, false},
                 {SETRTS, MS_CTS_ON, true},
                 {CLRRTS, MS_CTS_ON, false}};
    for (const Step& s : steps) {
        EXPECT_TRUE(EscapeCommFunction(port, s.func));
        // The server reports the change in its own time, so the status is polled. The bool cast
        // reduces a mask such as MS_DSR_ON to true or false before it is compared.
        EXPECT_TRUE(waitWithoutEvents([&] { return bool(modemLines(port) & s.line) == s.on; }))
            << s.func << " " << modemLines(port);
    }

    EXPECT_TRUE(EscapeCommFunction(port, SETBREAK));
    EXPECT_TRUE(EscapeCommFunction(port, CLRBREAK));
    EXPECT_TRUE(waitWithoutEvents([&] {
        const QByteArray said = server.output();
        // The search for the end of the break starts where its beginning was found, so an earlier
        // False in the server's log does not count.
        const qsizetype on = said.indexOf("_update_break_state(True)");
        return on >= 0 && said.indexOf("_update_break_state(False)", on) > on;
    })) << server.output().toStdString();

    // loop:// sends back what it gets.
    const QByteArray all = everyByte(2);
    // 512 bytes go out and come back, so this covers both directions at once, including the
    // doubling and undoubling of 255.
    sendAll(port, all);
    EXPECT_EQ(receive(port, all.size()), all);
    EXPECT_TRUE(CloseHandle(port));
}

TEST(RemotePort, APlainTcpPortIsAPlainLinkThatSaysSo) {
    TempProgramFolder folder;
    // The length is given so that exactly six bytes are sent. The last one, 255, would start a
    // command in Telnet; on a plain link it is data and must arrive.
    ScriptedServer server(QByteArray("hello\xff", 6)); // no Telnet at all
    mapRemote(server.url());
    QElapsedTimer timer;
    timer.start();
    const HANDLE port = openRemote();
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << lastCommError().describe().toStdString();
    setTimeouts(port);
    EXPECT_LT(timer.elapsed(), 4000); // the Telnet answer is waited for, briefly

    DCB dcb = lineDcb(9600, 8, NOPARITY, ONESTOPBIT);
    // The settings call fails although the port stays open and usable: the error tells the caller
    // that the line could not be set, and the text says why.
    EXPECT_FALSE(SetCommState(port, &dcb));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(lastCommError().text,
              QStringLiteral("127.0.0.1:%1 offers no serial control; connected as a plain link")
                  .arg(server.port()));
    EXPECT_FALSE(EscapeCommFunction(port, SETDTR));

    // Bytes as they are: what came while waiting, 255 not undoubled, and
    // ours not doubled.
    const QByteArray all = everyByte(2);
    server.send(all);
    // The greeting came while the open still waited for a Telnet answer. It must be kept and
    // delivered ahead of the rest: 6 + 512 = 518 bytes in order.
    EXPECT_EQ(receive(port, all.size() + 6), QByteArray("hello\xff", 6) + all);
    // Marks where our data begins in what the server has received, since the requests sent during
    // the open come before it.
    const qsizetype asked = server.received().size(); // the option requests it never answered
    sendAll(port, all);
    ASSERT_TRUE(server.waitReceived(asked + all.size()));
    // Doubled bytes would show here: two of the 512 are 255, so the server would get 514 and the
    // comparison would fail.
    EXPECT_EQ(server.received().mid(asked), all);
    EXPECT_TRUE(CloseHandle(port));
}

// The scheme may be in either case, the port must be plain digits from 1 to 65535, and an IPv6
// address needs brackets, which are not part of the host. Without them, in fe80::1:23 the port
// could not be told from the address. User names and paths are refused.
TEST(RemotePort, NamesGiveAHostAndAPort) {
    struct Case {
        QByteArray name;
        QByteArray host; // empty: not a remote port's name
        uint16_t port;
    } cases[] = {
        {"rfc2217://lab-server:7001", "lab-server", 7001},
        {"RFC2217://10.0.0.7:65535", "10.0.0.7", 65535},
        {"rfc2217://[fe80::1]:23", "fe80::1", 23},
        {"rfc2217://lab-server", "", 0},
        {"rfc2217://lab-server:", "", 0},
        {"rfc2217://:7001", "", 0},
        {"rfc2217://lab:0", "", 0},
        {"rfc2217://lab:65536", "", 0},
        {"rfc2217://lab:+23", "", 0},
        {"rfc2217://fe80::1:23", "", 0},
        {"rfc2217://user@lab:23", "", 0},
        {"rfc2217://lab:23/x", "", 0},
        {"telnet://lab:23", "", 0},
    };
    for (const Case& c : cases) {
        comm::RemoteAddress address;
        QString error;
        // The expected result follows from the table: a row with an empty host must fail to parse.
        EXPECT_EQ(comm::parseRemoteName(c.name, address, error), !c.host.isEmpty())
            << c.name.toStdString();
        if (c.host.isEmpty()) {
            EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.name) + " is no remote serial port"))
                << error.toStdString();
            continue;
        }
        EXPECT_EQ(address.host, c.host);
        EXPECT_EQ(address.port, c.port);
    }
    // Turning an address back into text restores the brackets, so the last colon again clearly
    // separates the port.
    EXPECT_EQ((comm::RemoteAddress{"fe80::1", 23}).text(), "[fe80::1]:23");
}

TEST(RemotePort, HostsThatCannotBeReachedFailAsPortsThatCannotBeOpened) {
    TempProgramFolder folder;
    // Nothing listens on this port, so the loopback interface refuses the connection at once and
    // no time-out is involved.
    const uint16_t refusing = FreeTcpPort();
    struct Case {
        QByteArray url;
        DWORD code;
        QString text;
    } cases[] = {
        {"rfc2217://127.0.0.1:" + QByteArray::number(refusing), ERROR_FILE_NOT_FOUND,
         QStringLiteral("127.0.0.1:%1 refused the connection").arg(refusing)},
        {"rfc2217://no-such-host.invalid:7001", ERROR_FILE_NOT_FOUND,
         QStringLiteral("The host no-such-host.invalid is not found")},
        {"rfc2217://lab-server", ERROR_FILE_NOT_FOUND,
         QStringLiteral("rfc2217://lab-server is no remote")},
        {"rfc2217://lab-server:0", ERROR_FILE_NOT_FOUND,
         QStringLiteral("rfc2217://lab-server:0 is no")},
        {"rfc2217://:7001", ERROR_FILE_NOT_FOUND, QStringLiteral("rfc2217://:7001 is no")},
    };
    for (const Case& c : cases) {
        // Each address goes through the settings and the ordinary open, so a name that does not
        // parse and a host that does not answer reach the caller as the same kind of failure, told
        // apart by the text.
        mapRemote(c.url);
        EXPECT_EQ(openRemote(), INVALID_HANDLE_VALUE) << c.url.toStdString();
        EXPECT_EQ(GetLastError(), c.code) << c.url.toStdString();
        // Only the beginning is compared, since some expected texts in the table are cut short.
        EXPECT_TRUE(lastCommError().text.startsWith(c.text))
            << c.url.toStdString() << ": " << lastCommError().text.toStdString();
        // The device is the address as it was mapped, even where it could not be parsed, so that a
        // message can name the faulty entry.
        EXPECT_EQ(lastCommError().device, QString::fromLatin1(c.url));
    }
}

TEST(RemotePort, AHostThatNeverAnswersIsGivenUpAfterTheTimeOut) {
    // A listener whose queue is full and that never accepts: the system
    // drops further connection requests, as a host that is not there.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which lets the system choose a free one; getsockname reads the choice back
    // after the bind.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const uint16_t silent = ntohs(address.sin_port);
    std::vector<int> fillers;
    // These fill the listener's queue. They are non-blocking because a connect that finds the
    // queue full would otherwise hold the test itself.
    for (int i = 0; i < 3; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
    }
    // Gives the loopback connections time to settle in the queue before the measured attempt.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    comm::RemoteAddress remote{"127.0.0.1", silent};
    int fd = -1;
    QElapsedTimer timer;
    timer.start();
    const CommErrorInfo error = comm::connectRemote(remote, fd);
    // Taken before the checks, so that they do not add to the measured time.
    const qint64 waited = timer.elapsed();
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(error.text, QStringLiteral("No answer from 127.0.0.1:%1 within 5 s").arg(silent));
    // The limit is 5 s; the lower bound leaves 100 ms for timer differences and the upper one
    // leaves room for a busy machine.
    EXPECT_GE(waited, 4900);
    EXPECT_LT(waited, 8000);

    // A connection that went away is tried again without holding the caller.
    comm::markLost(remote);
    // The same silent address now fails in under a second, and the text says "yet" because further
    // tries are expected. Without this, a program that keeps reconnecting would stand still for 5
    // s each time.
    timer.restart();
    EXPECT_TRUE(comm::connectRemote(remote, fd).text.startsWith("No answer yet from 127.0.0.1"));
    EXPECT_LT(timer.elapsed(), 1000);
    // The fillers must stay open until both attempts are over, or the queue could empty and a
    // connection succeed.
    for (const int f : fillers)
        ::close(f);
    ::close(listener);
}

TEST(RemotePort, AServerThatGoesAwayIsALostDeviceAndOpensAgainOnceBack) {
    TempProgramFolder folder;
    PtyPair device(9);
    Ser2net server(device.slavePath());
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    mapRemote(server.url());
    HANDLE port = openRemote();
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << lastCommError().describe().toStdString();
    EXPECT_FALSE(CommDeviceGone(port));
    // Shows that the connection carries data before the server is stopped, so the loss is a change
    // and not the state from the start.
    device.send("before");
    EXPECT_EQ(receive(port, 6), "before");

    server.stop();
    EXPECT_TRUE(waitWithoutEvents([&] { return CommDeviceGone(port); }));
    EXPECT_EQ(errorsOf(port) & CE_IOE, CE_IOE); // once
    EXPECT_EQ(errorsOf(port), 0u);
    // Closing a port whose server has gone still succeeds and frees the handle.
    EXPECT_TRUE(CloseHandle(port));
    // While it is away, each try fails soon.
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(openRemote(), INVALID_HANDLE_VALUE);
    EXPECT_LT(timer.elapsed(), 2000);

    ASSERT_TRUE(server.start()) << server.output().toStdString();
    // Tries repeatedly, as an early attempt may still fail while the server comes up. The handle
    // of the successful try stays in port for the checks below.
    EXPECT_TRUE(waitWithoutEvents([&] {
        port = openRemote();
        return port != INVALID_HANDLE_VALUE;
    }));
    device.send("after");
    EXPECT_EQ(receive(port, 5), "after");
    EXPECT_TRUE(CloseHandle(port));
}

TEST(RemotePort, WhatTheServerAnswersItHoldsIsSaidAsARefusal) {
    TempProgramFolder folder;
    // The greeting offers serial control but the server does nothing else by itself; what it
    // answers is up to the thread below.
    ScriptedServer server(ControlGreeting);
    mapRemote(server.url());
    const HANDLE port = openRemote();
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << lastCommError().describe().toStdString();
    // Once the line settings are asked, the server answers that it keeps
    // 8 data bits and no parity.
    std::thread answer([&] {
        // The answers wait until this request is seen, so they reach a client that has already
        // asked. The loop ends after 10 s in any case, so the join cannot hang.
        const QByteArray outbound = subnegotiation(44, bytes({5, 1}));
        QElapsedTimer timer;
        timer.start();
        while (!server.received().contains(outbound) && timer.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The rate is sent as four bytes, highest first: 0, 0, 0x4B, 0 is 0x4B00, or 19200.
        server.send(subnegotiation(44, bytes({101, 0, 0, 0x4B, 0})) +
                    subnegotiation(44, bytes({102, 8})) + subnegotiation(44, bytes({103, 1})) +
                    subnegotiation(44, bytes({104, 1})) + subnegotiation(44, bytes({105, 1})));
    });
    // Rate and stop bits match what the server will answer, so only the data bits and the parity
    // may be named as refused.
    DCB dcb = lineDcb(19200, 7, EVENPARITY, ONESTOPBIT);
    // Not a fatal check: returning here with the thread still unjoined would end the whole
    // program.
    EXPECT_FALSE(SetCommState(port, &dcb));
    answer.join();
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(lastCommError().text, "refused 7 data bits, even parity; in effect 19200 baud, 8 "
                                    "data bits, no parity, 1 stop bit");
    EXPECT_TRUE(CloseHandle(port));
}

TEST(RemotePort, BadTelnetFromTheServerLosesNoDataAndHangsNothing) {
    TempProgramFolder folder;
    ScriptedServer server(ControlGreeting);
    mapRemote(server.url());
    const HANDLE port = openRemote();
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << lastCommError().describe().toStdString();
    setTimeouts(port);

    // A server that answers no line setting: the first waits for its time,
    // the next not at all; nothing is said refused.
    DCB dcb = lineDcb(9600, 8, NOPARITY, ONESTOPBIT);
    QElapsedTimer timer;
    timer.start();
    // Silence is not a refusal, so the call succeeds after its wait.
    EXPECT_TRUE(SetCommState(port, &dcb));
    EXPECT_LT(timer.elapsed(), 3000);
    timer.restart();
    // The client remembers that this server does not answer, so later settings cost no further
    // wait.
    EXPECT_TRUE(SetCommState(port, &dcb));
    EXPECT_LT(timer.elapsed(), 500);

    // IAC at the end of a read, a line error, modem lines, a subnegotiation
    // broken off: the data around them all comes.
    server.send(bytes({'a', IAC}));
    // The pause lets the first IAC arrive in a read of its own. The next one completes the pair,
    // and together they are a single data byte of 255.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Between the data bytes come a line error of 0x08, which is CE_FRAME, and modem lines of
    // 0x30, which are CTS (0x10) and DSR (0x20). The last subnegotiation is cut short by a WILL
    // command in place of its end, and the d after that command must still arrive.
    server.send(bytes({IAC, 'b',  IAC, SB, 44,  106, 0x08, IAC, SE,  'c',  IAC, SB, 44,
                       107, 0x30, IAC, SE, IAC, SB,  44,   7,   IAC, WILL, 1,   'd'}));
    EXPECT_EQ(receive(port, 5), bytes({'a', IAC, 'b', 'c', 'd'}));
    EXPECT_EQ(errorsOf(port), DWORD(CE_FRAME));
    EXPECT_EQ(modemLines(port), MS_CTS_ON | MS_DSR_ON);

    // A subnegotiation that never ends: past its limit, the rest is data.
    const QByteArray flood = QByteArray(200000, 'x');
    // No end ever comes, so the client must stop collecting at some point. The bytes after IAC SB
    // are then handed over as data: 44, 107 and all 200000 of the flood, 200002 in total.
    server.send(bytes({IAC, SB, 44, 107}) + flood);
    EXPECT_EQ(receive(port, flood.size() + 2), bytes({44, 107}) + flood);

    // Suspended by the server, nothing goes until it resumes.
    const qsizetype before = server.received().size();
    server.send(subnegotiation(44, bytes({108})));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Returns although nothing may be sent, because it only needs room in the send queue.
    sendAll(port, "held");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(server.received().size(), before);
    server.send(subnegotiation(44, bytes({109})));
    ASSERT_TRUE(server.waitReceived(before + 4));
    // The held bytes go out once, in order and with nothing in front of them.
    EXPECT_EQ(server.received().mid(before), "held");

    // After all the malformed input the port still notices the end of the connection, so its
    // reader has not got stuck.
    server.hangUp();
    EXPECT_TRUE(waitWithoutEvents([&] { return CommDeviceGone(port); }));
    EXPECT_TRUE(CloseHandle(port));
}

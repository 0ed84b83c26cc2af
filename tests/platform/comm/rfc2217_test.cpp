/*
 * Drives the client side of Telnet serial control purely with byte strings, standing in for a
 * server and checking the exact bytes the client wants to send back. A test starts the client,
 * feeds it the server's stream, then compares three things: the plain data that came through, the
 * queued replies, and what the client now believes about the port. Queued output builds up until
 * it is taken, so tests empty it before the step whose bytes they compare.
 */
#include "platform/comm/rfc2217.h"

#include <gtest/gtest.h>

using namespace comm::telnet;
using namespace comm::rfc2217;

namespace {

// Takes ints so that values up to 255 can be listed without a narrowing error where char is
// signed; the cast then gives the wanted byte.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int v : values)
        out.append(char(v));
    return out;
}

// The body is written unescaped, command code first. A 255 in it is doubled by subnegotiation(),
// so a body of 5 bytes with one 255 becomes 11 on the wire: 3 to open, 6 of body, 2 to close.
QByteArray comPort(std::initializer_list<int> body) {
    return subnegotiation(OptComPort, bytes(body));
}

// What ser2net 4.3 sends as soon as a client connects.
const QByteArray Ser2netGreeting = bytes(
    {IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 1, IAC, DONT, 1, IAC, DO, 0, IAC, WILL, 0, IAC, DO, 44});

// Returns just the data bytes found in this piece of the stream. Replies it provokes stay queued
// in the client until takeOutput().
QByteArray receive(Client& client, const QByteArray& stream) {
    QByteArray data;
    client.receive(stream.constData(), size_t(stream.size()), data);
    return data;
}

comm::LineSettings line(uint32_t baud, uint8_t bits, char parity, bool two) {
    comm::LineSettings l;
    l.baud = baud;
    l.dataBits = bits;
    l.parity = parity;
    l.twoStopBits = two;
    return l;
}

} // namespace

// The opening requests and the greeting cross each other, so most of the greeting counts as
// answers and must not be answered again. Agreement on option 44 makes the client send its line
// state mask unprompted.
TEST(Rfc2217Client, NegotiatesWithSer2netAndAsksForTheLineErrors) {
    Client client;
    EXPECT_EQ(client.start(),
              bytes({IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 44}));
    EXPECT_FALSE(client.controlDecided());
    EXPECT_EQ(receive(client, Ser2netGreeting), QByteArray());
    EXPECT_TRUE(client.telnetSeen());
    EXPECT_TRUE(client.controlDecided());
    EXPECT_TRUE(client.control());
    // ECHO refused; everything else answered our own requests.
    EXPECT_EQ(client.takeOutput(), bytes({IAC, DONT, 1}) + comPort({SetLineStateMask, 0x1E}));
    EXPECT_FALSE(client.hasOutput());
}

TEST(Rfc2217Client, TakesTheLineTheServerAnswersWith) {
    Client client;
    client.start();
    receive(client, Ser2netGreeting);
    client.takeOutput();

    // 0x1C2FF is 115455 baud, sent high byte first as 00 01 C2 FF. Its last byte has to be doubled
    // on the wire and undone again in the answer.
    comm::LineSettings asked = line(0x1C200 | 0xFF, 7, 'E', true); // a rate with a 255 in it
    asked.xonOut = asked.xonIn = true;
    client.askLine(asked);
    EXPECT_EQ(client.takeOutput(),
              comPort({SetBaudRate, 0, 1, 0xC2, 0xFF}) + comPort({SetDataSize, 7}) +
                  comPort({SetParity, 3}) + comPort({SetStopSize, 2}) +
                  comPort({SetControl, OutboundXonXoff}) + comPort({SetControl, InboundXonXoff}));
    EXPECT_FALSE(client.lineAnswered());
    // The answers, split in two reads in the middle of one; the server keeps
    // no XON/XOFF and 1 stop bit, and sends data in between.
    const QByteArray answers = comPort({SetControl + 100, InboundNone}) +
                               comPort({SetBaudRate + 100, 0, 1, 0xC2, 0xFF}) +
                               bytes({'o', IAC, IAC}) + comPort({SetDataSize + 100, 7}) +
                               comPort({SetParity + 100, 3}) + comPort({SetStopSize + 100, 1});
    // The first answer takes 7 bytes and the baud rate answer 11, so a cut at 17 falls between the
    // IAC and the SE that close the second one. The client has to remember the pending IAC across
    // reads.
    QByteArray data = receive(client, answers.left(17));
    data += receive(client, answers.mid(17));
    EXPECT_EQ(data, bytes({'o', IAC}));
    EXPECT_FALSE(client.lineAnswered()); // the outbound flow control has no answer yet
    receive(client, comPort({SetControl + 100, OutboundNone}));
    EXPECT_TRUE(client.lineAnswered());
    EXPECT_TRUE(client.anyAnswer());
    // The result follows the server's answers, not the request: two stop bits were asked for, one
    // was answered, and one is reported.
    const comm::LineSettings got = client.lineInEffect();
    EXPECT_EQ(got.baud, 0x1C2FFu);
    EXPECT_EQ(got.dataBits, 7);
    EXPECT_EQ(got.parity, 'E');
    EXPECT_FALSE(got.twoStopBits);
    EXPECT_FALSE(got.xonOut);
    EXPECT_FALSE(got.xonIn);

    // A server that refuses XON/XOFF outbound and never answers for
    // inbound keeps it off both ways.
    client.askLine(asked);
    client.takeOutput();
    receive(client, comPort({SetBaudRate + 100, 0, 1, 0xC2, 0xFF}) +
                        comPort({SetDataSize + 100, 7}) + comPort({SetParity + 100, 3}) +
                        comPort({SetStopSize + 100, 2}) +
                        comPort({SetControl + 100, OutboundNone}));
    // No inbound answer came this time and the line still counts as answered, while earlier an
    // inbound answer without an outbound one did not suffice. The outbound answer is the one
    // waited for.
    EXPECT_TRUE(client.lineAnswered());
    EXPECT_FALSE(client.lineInEffect().xonOut);
    EXPECT_FALSE(client.lineInEffect().xonIn);
    // One that takes it and answers inbound with a code of its own (ser2net
    // says hardware) is taken at its outbound word.
    client.askLine(asked);
    client.takeOutput();
    receive(client, comPort({SetBaudRate + 100, 0, 1, 0xC2, 0xFF}) +
                        comPort({SetDataSize + 100, 7}) + comPort({SetParity + 100, 3}) +
                        comPort({SetStopSize + 100, 2}) +
                        comPort({SetControl + 100, OutboundXonXoff}) +
                        comPort({SetControl + 100, InboundHardware}));
    EXPECT_TRUE(client.lineInEffect().xonOut);
    EXPECT_TRUE(client.lineInEffect().xonIn);

    // Inbound XON/XOFF is turned off again only on a link that asked for it.
    client.askLine(line(9600, 8, 'N', false));
    // Inbound flow control is the last command of a request, so looking at the tail is enough to
    // tell whether it was sent.
    EXPECT_TRUE(client.takeOutput().endsWith(comPort({SetControl, InboundNone})));
    // The same settings again: inbound was switched off by the request before, so this one ends
    // with the outbound command.
    client.askLine(line(9600, 8, 'N', false));
    EXPECT_TRUE(client.takeOutput().endsWith(comPort({SetControl, OutboundNone})));
}

// Server reports arrive unasked, with 100 added to the command code. Modem state and suspension
// hold the latest value, whereas line errors collect until they are read.
TEST(Rfc2217Client, KeepsWhatTheServerReports) {
    Client client;
    client.start();
    receive(client, Ser2netGreeting);
    EXPECT_FALSE(client.modemKnown());
    receive(client, comPort({NotifyModemState + 100, ModemCts | ModemDsr | 0x03}));
    EXPECT_TRUE(client.modemKnown());
    EXPECT_EQ(client.modemState(), ModemCts | ModemDsr | 0x03);

    // Two reports before one read are merged, so neither error is lost. The 0x61 bits share none
    // with the 0x1E mask sent at the start, and they do not appear in the result.
    receive(client, comPort({NotifyLineState + 100, LineFraming | 0x61}) +
                        comPort({NotifyLineState + 100, LineBreak}));
    EXPECT_EQ(client.takeLineErrors(), LineFraming | LineBreak);
    // Reading the errors cleared them, so an error is counted once.
    EXPECT_EQ(client.takeLineErrors(), 0);

    receive(client, comPort({FlowControlSuspend + 100}));
    EXPECT_TRUE(client.suspended());
    receive(client, comPort({FlowControlResume + 100}));
    EXPECT_FALSE(client.suspended());

    // Drops the replies to the greeting, which would otherwise precede the commands compared
    // below.
    client.takeOutput();
    client.setDtr(true);
    client.setRts(false);
    client.setBreak(true);
    // Both flags together give one purge command with the value 3, not two commands.
    client.purge(true, true);
    EXPECT_EQ(client.takeOutput(), comPort({SetControl, DtrOn}) + comPort({SetControl, RtsOff}) +
                                       comPort({SetControl, BreakOn}) + comPort({PurgeData, 3}));
}

// Refusal is a decision too: controlDecided() turns true while control() stays false, which tells
// a refusing server from one that has not answered yet. Commands asked for afterwards are dropped,
// not queued.
TEST(Rfc2217Client, AServerWithoutSerialControlGetsNoCommands) {
    Client client;
    // The opening requests are returned here and not queued as output, which is why the output can
    // be expected empty at the end without being taken first.
    client.start();
    EXPECT_EQ(receive(client, bytes({'h', IAC, WONT, 44, IAC, DONT, 44, 'i'})), "hi");
    EXPECT_TRUE(client.controlDecided());
    EXPECT_FALSE(client.control());
    client.askLine(line(9600, 8, 'N', false));
    client.setDtr(true);
    client.setBreak(true);
    EXPECT_EQ(client.takeOutput(), QByteArray());
}

TEST(Rfc2217Client, EncodesDataAsTheOptionsStand) {
    Client client;
    client.start();
    // One byte for each escaping rule: IAC is doubled in both modes, CR gets a NUL after it just
    // while BINARY is not agreed.
    const QByteArray data = bytes({IAC, '\r'});
    QByteArray before, after;
    client.encode(data.constData(), 2, before); // BINARY not agreed yet: NVT rules
    // The DO 0 in the greeting accepts our WILL 0, and from then on encode() leaves CR unpadded.
    receive(client, Ser2netGreeting);
    client.encode(data.constData(), 2, after);
    EXPECT_EQ(before, bytes({IAC, IAC, '\r', 0}));
    EXPECT_EQ(after, bytes({IAC, IAC, '\r'}));
}

/*
 * Drives a listening TControlSocket with real loopback clients and checks which events it reports,
 * how many connections it keeps and which client gets what is sent. A LinkRecorder's callbacks
 * append every event and received byte to lists. Listening is reported inside Listen, but
 * connects, data and closes arrive through the event loop, so the tests wait on those lists or on
 * the link's own counters before going on. Most tests listen on port 0, which lets the system pick
 * a free port, and read the number back.
 */
#include "tests/net/link_recorder.h"
#include "tests/support/dialog_capture.h"
#include "tests/support/log_capture.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

class LinkServer : public ::testing::Test {
protected:
    void TearDown() override { RunEventLoop(10); } // lets closed sockets go

    DialogCapture boxes;
    QObject owner;
};

// A server with two clients, the first accepted first.
class LinkServerWithTwo : public LinkServer {
protected:
    // Waiting for the first accept before the second client is made fixes their order, which the
    // tests of "the oldest" rest on. A fatal failure here makes gtest skip the test body.
    void SetUp() override {
        ASSERT_EQ(r.link.Listen(0), 0);
        port = quint16(r.link.ListeningPort());
        first = std::make_unique<LoopbackClient>(port);
        ASSERT_TRUE(r.waitFor(leConnected, 1));
        second = std::make_unique<LoopbackClient>(port);
        ASSERT_TRUE(r.waitFor(leConnected, 2));
    }

    // Destroyed before the base class's owner, which it points to, and after the clients declared
    // below it.
    LinkRecorder r{&owner};
    quint16 port = 0;
    std::unique_ptr<LoopbackClient> first, second;
};

} // namespace

TEST_F(LinkServer, ListensReportsAndHasNoPeerUntilAClientComes) {
    LinkRecorder r(&owner);
    EXPECT_EQ(r.link.Listen(0), 0);
    EXPECT_EQ(r.events, QList<TLinkEvent>({leListening})); // before Listen returned
    EXPECT_EQ(r.link.Mode(), lmServer);
    EXPECT_GT(r.link.ListeningPort(), 0);
    EXPECT_FALSE(r.link.IsConnected());
    EXPECT_EQ(r.link.SendText("nobody"), -1); // nothing sent
    // Filled beforehand so that a GetPeer which returns 0 yet clears or writes its arguments is
    // caught.
    QByteArray host = "as it was", address = "as it was";
    EXPECT_EQ(r.link.GetPeer(host, address), 0);
    EXPECT_EQ(host, "as it was");
    EXPECT_EQ(address, "as it was");
}

TEST_F(LinkServer, ListenOnAPortInUseFailsSilently) {
    // Holds its port until the test ends, so the link's attempt has to collide with it.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
    LinkRecorder r(&owner);
    EXPECT_EQ(r.link.Listen(holder.serverPort()), -1);
    EXPECT_EQ(r.link.Mode(), lmIdle);
    EXPECT_EQ(r.link.ListeningPort(), 0);
    // Nothing shown, but the cause is kept.
    EXPECT_EQ(r.link.ErrorCause().error, QAbstractSocket::AddressInUseError);
    EXPECT_FALSE(r.link.ErrorCause().text.isEmpty());
    // A report or box put off to the event loop would be missed by checking at once.
    RunEventLoop(100);
    EXPECT_TRUE(r.events.isEmpty());
    EXPECT_TRUE(boxes.requests().isEmpty());
}

TEST_F(LinkServer, ListenOnAPortOutsideTheRangeFailsSilently) {
    // Just below the range, just above it, and well above it. Cut to 16 bits, 65536 would become 0
    // (any free port) and 70000 would become 4464, so a plain cast would listen on a wrong port
    // instead of failing.
    for (int32_t port : {-1, 65536, 70000}) {
        LinkRecorder r(&owner);
        EXPECT_EQ(r.link.Listen(port), -1) << port;
        EXPECT_EQ(r.link.Mode(), lmIdle) << port;
        EXPECT_TRUE(r.events.isEmpty()) << port;
    }
    EXPECT_TRUE(boxes.requests().isEmpty());
}

TEST_F(LinkServer, AFailingReportLeavesNothingListening) {
    LinkRecorder r(&owner);
    // Throws out of the leListening report, which runs inside Listen: the exception must come back
    // as -1, with the port already taken given up again.
    r.onEvent = [](TLinkEvent) { throw std::runtime_error("log failed"); };
    EXPECT_EQ(r.link.Listen(0), -1);
    EXPECT_EQ(r.link.Mode(), lmIdle);
    EXPECT_EQ(r.link.ListeningPort(), 0);
}

TEST_F(LinkServerWithTwo, TwoClientsBothHeardOnlyTheFirstAnsweredOneEndReported) {
    // The first report came before the count rose; the second after one was up.
    EXPECT_EQ(r.connectedAtEvent, QList<bool>({false, false, true}));
    EXPECT_EQ(r.link.Connections(), 2);

    first->send("from first\r");
    // TCP keeps order only within one connection, so the second client sends after the first one's
    // text has come; otherwise the two could be joined either way round.
    EXPECT_TRUE(WaitUntil([&] { return r.received == "from first\r"; }));
    second->send("from second\r");
    EXPECT_TRUE(WaitUntil([&] { return r.received == "from first\rfrom second\r"; }));

    r.link.SendText("to the oldest");
    EXPECT_TRUE(WaitUntil([&] { return first->received() == "to the oldest"; }));
    QByteArray host, address;
    r.link.GetPeer(host, address);
    EXPECT_EQ(address, "127.0.0.1");

    // The first goes: nothing reported, still connected, the second is now
    // the oldest and gets what is sent.
    first->close();
    // Sending sooner could still pick the first client, as the link counts it until it notices the
    // close.
    ASSERT_TRUE(WaitUntil([&] { return r.link.Connections() == 1; }));
    EXPECT_TRUE(r.link.IsConnected());
    r.link.SendText("to the second");
    EXPECT_TRUE(WaitUntil([&] { return second->received() == "to the second"; }));

    second->close();
    // Reported only now that the last client is gone; the full list below shows that the first
    // one's leaving added nothing.
    ASSERT_TRUE(r.waitFor(leDisconnected));
    EXPECT_FALSE(r.link.IsConnected());
    EXPECT_EQ(r.events, QList<TLinkEvent>({leListening, leConnected, leConnected, leDisconnected}));

    // Still listening for the next one.
    LoopbackClient third(port);
    // The recorder never clears its events, so the third client's connect is the third in all, not
    // the first since the disconnect.
    ASSERT_TRUE(r.waitFor(leConnected, 3));
    EXPECT_EQ(second->received(), "to the second");
    EXPECT_TRUE(boxes.requests().isEmpty());
}

TEST_F(LinkServerWithTwo, AClientThatResetsEndsOnlyItsOwnConnection) {
    // One abrupt client does not restart the server: the other stays.
    first->send("before the reset\r");
    first->reset();
    ASSERT_TRUE(WaitUntil([&] { return r.link.Connections() == 1; }));
    // Checked without waiting: the text sent ahead of the reset must have been delivered by the
    // time the connection is dropped from the count.
    EXPECT_EQ(r.received, "before the reset\r");
    // Leaves time for a late effect of the reset to reach the other client.
    RunEventLoop(200);
    EXPECT_TRUE(second->connected());
    r.link.SendText("still here");
    EXPECT_TRUE(WaitUntil([&] { return second->received() == "still here"; }));

    second->reset();
    ASSERT_TRUE(r.waitFor(leDisconnected));
    EXPECT_EQ(r.events, QList<TLinkEvent>({leListening, leConnected, leConnected, leDisconnected}));
    LoopbackClient third(port);
    ASSERT_TRUE(r.waitFor(leConnected, 3));
    EXPECT_TRUE(boxes.requests().isEmpty());
}

TEST_F(LinkServer, CloseDropsEveryClientWithoutAReport) {
    LinkRecorder r(&owner);
    ASSERT_EQ(r.link.Listen(0), 0);
    const quint16 port = quint16(r.link.ListeningPort());
    LoopbackClient a(port), b(port);
    ASSERT_TRUE(r.waitFor(leConnected, 2));
    r.link.Close();
    EXPECT_EQ(r.link.Connections(), 0);
    EXPECT_EQ(r.link.Mode(), lmIdle);
    // The clients learn of the close through their own sockets, so this needs the event loop. That
    // also gives a stray leDisconnected time to arrive before the count below.
    EXPECT_TRUE(WaitUntil([&] { return a.closed() && b.closed(); }));
    EXPECT_EQ(r.count(leDisconnected), 0);

    // The port is free again.
    QTcpServer next;
    EXPECT_TRUE(next.listen(QHostAddress::AnyIPv4, port));
}

TEST_F(LinkServer, ConnectToAfterListenLeavesTheServerBehindSilently) {
    LinkRecorder r(&owner);
    ASSERT_EQ(r.link.Listen(0), 0);
    LoopbackClient a(quint16(r.link.ListeningPort()));
    ASSERT_TRUE(r.waitFor(leConnected));
    LoopbackServer other;
    r.link.ConnectTo("127.0.0.1", other.port());
    // Read straight after the call: leConnecting is reported inside ConnectTo, and no
    // leDisconnected comes for the client dropped on the way.
    EXPECT_EQ(r.events, QList<TLinkEvent>({leListening, leConnected, leConnecting}));
    EXPECT_EQ(r.link.Mode(), lmClient);
    EXPECT_TRUE(WaitUntil([&] { return a.closed(); }));
    // The first leConnected was the accepted client; the second is the link's own connection to
    // the other server.
    ASSERT_TRUE(r.waitFor(leConnected, 2));
}

TEST_F(LinkServer, TheLogRecordsListeningAndAFailedListenWithItsCause) {
    LogCapture log("varnolt.net");
    LinkRecorder r(&owner);
    ASSERT_EQ(r.link.Listen(0), 0);
    const int32_t port = r.link.ListeningPort();
    LinkRecorder second(&owner);
    EXPECT_EQ(second.link.Listen(port), -1);

    // Both links were given the same port, so a count of one also shows that the failed Listen
    // logged no leListening.
    EXPECT_EQ(
        log.linesWith({QStringLiteral("TCP server on port %1: leListening").arg(port)}).size(), 1)
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(log.linesWith({QStringLiteral("Listening on port %1: ").arg(port),
                             second.link.ErrorCause().text, "(AddressInUseError)"})
                  .size(),
              1)
        << log.lines().join('\n').toStdString();
}

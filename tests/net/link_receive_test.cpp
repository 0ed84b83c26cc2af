/*
 * Checks how a link hands on received data, as client and as server: how much one read takes, what
 * a failed read ends, and how a receiver with limited room slows the link without losing bytes.
 * The link asks the room function how much it may read, passes the count to onData, and after
 * finding no room goes on when ResumeReading is called. Long transfers use a known byte pattern,
 * so a lost, repeated or misplaced byte shows as a mismatch.
 */
#include "platform/sockets/sockets.h"
#include "tests/net/link_recorder.h"
#include "tests/support/dialog_capture.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class LinkReceive : public ::testing::Test {
protected:
    void TearDown() override { RunEventLoop(10); } // lets closed sockets go

    // A link connected as a client to a loopback peer.
    void connectClient(LinkRecorder& r) {
        // ASSERT_TRUE returns from this helper only, not from the test that called it. Waiting for
        // both sides makes sure that peer.peer(0) exists afterwards.
        r.link.ConnectTo("127.0.0.1", peer.port());
        ASSERT_TRUE(r.waitFor(leConnected));
        ASSERT_TRUE(peer.waitForClients(1));
    }

    DialogCapture boxes;
    LoopbackServer peer;
};

// A receiver that takes bytes into a ring of its own and empties it slowly,
// the way the main window does, but slower.
struct SlowReceiver {
    // The callbacks hold this, so the receiver must stay where it was built and live as long as
    // the link may read.
    explicit SlowReceiver(LinkRecorder& r) : r(r) {
        r.link.SetReceiveRoom([this] {
            ++roomAsked;
            const int64_t room = kRing - held;
            // Counts how often the link met a full ring, so a test can prove that the receiver
            // really held it up.
            if (room == 0) ++roomFull;
            return room;
        });
        r.onData = [this](int32_t n) {
            // A failed read hands over -1, which must not lower the fill level.
            if (n > 0) held += n;
            // Once set it stays set, so an overrun in the middle of a stream still shows at the
            // end.
            overrun |= held > kRing;
        };
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            // A full ring of 100000 bytes is empty after five ticks of 20000; the minimum keeps
            // the level from falling below zero.
            held -= qMin<int64_t>(held, kPerTick);
            // A link that found no room waits for this call. The member is named through this
            // because plain r would mean the constructor's parameter, which is not captured.
            this->r.link.ResumeReading();
        });
        tick.start();
    }

    static constexpr int64_t kRing = 100000;
    static constexpr int64_t kPerTick = 20000;
    LinkRecorder& r;
    QTimer tick;
    int64_t held = 0;
    int roomAsked = 0;
    int roomFull = 0;
    bool overrun = false;
};

} // namespace

TEST_F(LinkReceive, BelowAndFromAThousandAndTwentyFourBytesOneReadTakesAll) {
    for (int size : {1, 1023, 1024, 5000}) {
        SCOPED_TRACE(size);
        LinkRecorder r;
        LoopbackServer own;
        r.link.ConnectTo("127.0.0.1", own.port());
        ASSERT_TRUE(r.waitFor(leConnected));
        ASSERT_TRUE(own.waitForClients(1));
        own.peer(0).send(StreamBytes(0, size));
        ASSERT_TRUE(WaitUntil([&] { return r.received.size() == size; }));
        // A single count means a single read. Reading 5000 bytes in pieces of 1024 would give
        // five: four full ones and one of 904.
        EXPECT_EQ(r.counts, QList<int32_t>({size}));
        EXPECT_EQ(FirstStreamMismatch(r.received), -1);
    }
}

TEST_F(LinkReceive, AFailedReadHandsMinusOneAndTheConnectionEnds) {
    LinkRecorder r;
    connectClient(r);
    // Armed only once the connection stands, so that the read of "abc" is the one that fails.
    FailNextSocketRead();
    peer.peer(0).send("abc");
    ASSERT_TRUE(r.waitFor(leDisconnected));
    EXPECT_EQ(r.counts, QList<int32_t>({-1}));
    EXPECT_EQ(r.received, "");
    EXPECT_EQ(r.events, QList<TLinkEvent>({leConnecting, leConnected, leDisconnected}));
    EXPECT_TRUE(boxes.requests().isEmpty());
    EXPECT_TRUE(WaitUntil([&] { return peer.peer(0).closed(); }));
    // A read failure is no refused attempt: nothing is tried again.
    RunEventLoop(1500);
    EXPECT_EQ(peer.count(), 1);
    EXPECT_EQ(r.link.Mode(), lmClient);
}

TEST_F(LinkReceive, AFailedReadOnAServerEndsThatClientOnly) {
    QObject owner;
    LinkRecorder r(&owner);
    // Port 0 lets the system pick a free port, which ListeningPort then tells.
    ASSERT_EQ(r.link.Listen(0), 0);
    LoopbackClient a(quint16(r.link.ListeningPort())), b(quint16(r.link.ListeningPort()));
    ASSERT_TRUE(r.waitFor(leConnected, 2));
    // The call names no socket: the next read fails, whichever it is. So b sends only after a's
    // connection is gone.
    FailNextSocketRead();
    a.send("x");
    ASSERT_TRUE(WaitUntil([&] { return r.link.Connections() == 1; }));
    EXPECT_EQ(r.counts, QList<int32_t>({-1}));
    // While another client remains, a server reports no leDisconnected; only the number of
    // connections falls, from 2 to 1.
    EXPECT_EQ(r.count(leDisconnected), 0);
    b.send("y");
    EXPECT_TRUE(WaitUntil([&] { return r.received == "y"; }));
}

TEST_F(LinkReceive, WithoutARoomFunctionEveryReadTakesAllThatWaits) {
    LinkRecorder r;
    connectClient(r);
    const int64_t total = 4 << 20;
    peer.peer(0).stream(total, true);
    ASSERT_TRUE(r.waitFor(leDisconnected));
    ASSERT_EQ(r.received.size(), total);
    EXPECT_EQ(FirstStreamMismatch(r.received), -1);
}

TEST_F(LinkReceive, ASlowClientLosesNothingOfALongStream) {
    LinkRecorder r;
    // Set up before connecting, so the room function already limits the first read.
    SlowReceiver slow(r);
    connectClient(r);
    const int64_t total = 6 << 20;
    peer.peer(0).stream(total, true);
    // Everything arrives before the end is reported, once and in order.
    ASSERT_TRUE(r.waitFor(leDisconnected, 1)) << r.received.size();
    ASSERT_EQ(r.received.size(), total);
    EXPECT_EQ(FirstStreamMismatch(r.received), -1);
    EXPECT_FALSE(slow.overrun);
    // Without a full ring the test would pass without ever having held the link up.
    EXPECT_GT(slow.roomFull, 0) << "the receiver was never the slower side";
}

TEST_F(LinkReceive, ASlowServerLosesNothingFromTwoClients) {
    QObject owner;
    LinkRecorder r(&owner);
    SlowReceiver slow(r);
    ASSERT_EQ(r.link.Listen(0), 0);
    const quint16 port = quint16(r.link.ListeningPort());
    LoopbackClient a(port);
    ASSERT_TRUE(r.waitFor(leConnected, 1));
    a.stream(3 << 20, true);
    ASSERT_TRUE(r.waitFor(leDisconnected, 1)) << r.received.size();
    ASSERT_EQ(r.received.size(), 3 << 20);
    EXPECT_EQ(FirstStreamMismatch(r.received), -1);

    // A second client while the first is still sending: each one's bytes
    // arrive whole and in its own order.
    r.received.clear();
    QByteArray fromB;
    LoopbackClient b(port), c(port);
    // Clearing the data leaves the events alone, so the counts include the first client: three
    // connected here, and a second leDisconnected once b and c are both gone.
    ASSERT_TRUE(r.waitFor(leConnected, 3));
    b.stream(2 << 20, true);
    c.send(QByteArray(1000, 'c'));
    c.close();
    ASSERT_TRUE(r.waitFor(leDisconnected, 2)) << r.received.size();
    ASSERT_EQ(r.received.size(), (2 << 20) + 1000);
    QByteArray streamed = r.received;
    // The 1000 bytes of c must lie in one piece. With them cut out, the rest has to be b's stream
    // without a gap.
    const qsizetype at = streamed.indexOf(QByteArray(1000, 'c'));
    ASSERT_GE(at, 0);
    streamed.remove(at, 1000);
    EXPECT_EQ(FirstStreamMismatch(streamed), -1);
    EXPECT_FALSE(slow.overrun);
    EXPECT_GT(slow.roomFull, 0);
}

TEST_F(LinkReceive, TheRoomFunctionCanBeSetOnALiveConnection) {
    LinkRecorder r;
    connectClient(r);
    // The other order from the long stream test: the connection already stands when the room
    // function is set.
    SlowReceiver slow(r);
    const int64_t total = 3 << 20;
    peer.peer(0).stream(total, true);
    ASSERT_TRUE(r.waitFor(leDisconnected));
    ASSERT_EQ(r.received.size(), total);
    EXPECT_EQ(FirstStreamMismatch(r.received), -1);
    EXPECT_FALSE(slow.overrun);
}

TEST_F(LinkReceive, ALongTextIsSentWhole) {
    LinkRecorder r;
    connectClient(r);
    const QByteArray text = StreamBytes(0, 4 << 20);
    r.link.SendText(text);
    ASSERT_TRUE(WaitUntil([&] { return peer.peer(0).received().size() == text.size(); }));
    EXPECT_EQ(FirstStreamMismatch(peer.peer(0).received()), -1);
}

TEST_F(LinkReceive, AReceiverMayCloseTheLinkFromItsCallback) {
    // Straight from the socket's event, and from a ResumeReading call.
    for (bool resumed : {false, true}) {
        SCOPED_TRACE(resumed);
        QObject owner;
        LinkRecorder r(&owner);
        // With no room, the data of both clients stays unread until the test raises this value,
        // which the room function reads by reference.
        int64_t room = resumed ? 0 : 1 << 20;
        r.link.SetReceiveRoom([&] { return room; });
        ASSERT_EQ(r.link.Listen(0), 0);
        LoopbackClient a(quint16(r.link.ListeningPort())), b(quint16(r.link.ListeningPort()));
        ASSERT_TRUE(r.waitFor(leConnected, 2));
        // Both clients have sent data, but Close in the first callback must keep the second one's
        // from being handed on: the count stays at 1.
        r.onData = [&](int32_t) { r.link.Close(); };
        a.send("first");
        b.send("second");
        if (resumed) {
            // Gives both texts time to arrive, so that ResumeReading finds data waiting on two
            // connections.
            RunEventLoop(200);
            room = 1 << 20;
            r.link.ResumeReading();
        }
        ASSERT_TRUE(WaitUntil([&] { return r.counts.size() == 1; }));
        EXPECT_EQ(r.link.Mode(), lmIdle);
        EXPECT_TRUE(WaitUntil([&] { return a.closed() && b.closed(); }));
        r.link.ResumeReading(); // idle: nothing to read, nothing happens
        EXPECT_EQ(r.counts.size(), 1);
    }
}

// The receive ring between the TCP/IP link and the receive tick: it wraps,
// never overwrites, holds the peer back while nobody takes, and is emptied
// at each successful connect.

#include "tests/session/session_fixture.h"

namespace {

// Pushes bytes in as the link's receive callback does.
void receive(TLinkSession& session, const QByteArray& bytes) {
    SocketDataReceived(&session, bytes.constData(), int32_t(bytes.size()));
}

TEST_F(SessionTest, TheRingWrapsAndHandsOverEveryByteOnceInOrder) {
    ASSERT_EQ(session.Open(serverRequest("0")), TOpenResult::Opened);
    receive(session, QByteArray(TLinkSession::RxRingSize - 3, 'x'));
    EXPECT_EQ(session.TakeReceived().size(), TLinkSession::RxRingSize - 3);
    EXPECT_EQ(session.RxRing().ReadIndex(), size_t(TLinkSession::RxRingSize - 3));
    const int32_t before = session.RxCount();

    receive(session, "\x01\x02\x03\x04\x05\x06");
    EXPECT_EQ(session.RxRing().WriteIndex(), 3u);
    SocketDataReceived(&session, "junk", 0); // a read that delivered nothing
    SocketDataReceived(&session, "junk", -1);
    EXPECT_EQ(session.TakeReceived(), "\x01\x02\x03\x04\x05\x06");
    EXPECT_EQ(session.RxRing().ReadIndex(), 3u);
    EXPECT_EQ(session.RxCount(), before + 6);
    EXPECT_TRUE(session.TakeReceived().isEmpty()); // a tick without bytes
    EXPECT_EQ(session.RxCount(), before + 6);
}

TEST_F(SessionTest, ATakeOfAtMostSomeBytesLeavesTheRestInTheRing) {
    ASSERT_EQ(session.Open(serverRequest("0")), TOpenResult::Opened);
    receive(session, "0123456789");
    EXPECT_EQ(session.TakeReceived(4), "0123");
    EXPECT_EQ(session.RxCount(), 4); // only what was taken
    EXPECT_EQ(session.RxRing().Waiting(), 6u);
    receive(session, "ab");
    EXPECT_EQ(session.TakeReceived(0), "");
    EXPECT_EQ(session.TakeReceived(7), "456789a");
    EXPECT_EQ(session.TakeReceived(7), "b");
    EXPECT_EQ(session.RxCount(), 12);
}

TEST_F(SessionTest, WithoutALinkNothingIsTakenAndAConnectDropsWhatWaits) {
    ASSERT_EQ(session.Open(serverRequest("0")), TOpenResult::Opened);
    session.Close();
    receive(session, "late");
    EXPECT_TRUE(session.TakeReceived().isEmpty());
    EXPECT_EQ(session.RxRing().Waiting(), 4u);
    EXPECT_EQ(session.RxCount(), 0);

    session.TransmitText("abc");
    session.ResetCounters();
    EXPECT_TRUE(session.RxRing().Empty());
    EXPECT_EQ(session.RxRing().ReadIndex(), 0u);
    EXPECT_EQ(session.RxRing().WriteIndex(), 0u);
    EXPECT_EQ(session.TxCount(), 0);
}

TEST_F(SessionTest, ASlowTakerLosesNothing) {
    LoopbackServer server;
    ASSERT_TRUE(connectTo(server));
    // Three times what the ring holds, while nobody takes.
    const int64_t total = 3 * TLinkSession::RxRingSize;
    server.peer(0).stream(total, false);
    RunEventLoop(300);
    EXPECT_LE(session.RxRing().Waiting(), size_t(TLinkSession::RxRingSize - 1));
    const QByteArray taken = takeUntil(total, 60000);
    EXPECT_EQ(taken.size(), total);
    EXPECT_EQ(FirstStreamMismatch(taken), -1);
    EXPECT_EQ(session.RxCount(), total);
}

TEST_F(SessionTest, AConnectThatEmptiesAFullRingLetsTheLinkReadOn) {
    LoopbackServer server;
    ASSERT_TRUE(connectTo(server));
    const int64_t total = 3 * TLinkSession::RxRingSize;
    server.peer(0).stream(total, false);
    const size_t full = TLinkSession::RxRingSize - 1;
    ASSERT_TRUE(WaitUntil([&] { return session.RxRing().Waiting() == full; }));

    // The link stopped at the full ring; dropping its contents must not
    // leave it waiting for bytes that are already there.
    session.ResetCounters();
    const QByteArray rest = takeUntil(total - int64_t(full), 60000);
    EXPECT_EQ(rest.size(), total - int64_t(full));
    EXPECT_TRUE(rest == StreamBytes(int64_t(full), total - int64_t(full)));
}

} // namespace

// The session over TCP: opening from a request, link reports, receiving
// through the ring, sending, counting and closing, against loopback peers.

#include "platform/base/exceptions.h"
#include "tests/session/session_fixture.h"

#include <QTcpServer>

namespace {

using Reports = QList<TReport>;

TEST_F(SessionTest, StartsIdleWithNothingCounted) {
    EXPECT_EQ(session.ConnectionMode(), cmNone);
    EXPECT_FALSE(session.Serial()->Active());
    EXPECT_EQ(session.ControlSocket()->Mode(), lmIdle);
    EXPECT_EQ(session.RxRing().Capacity(), size_t(TLinkSession::RxRingSize));
    const TStatusInput facts = session.StatusInput();
    EXPECT_EQ(facts.mode, cmNone);
    EXPECT_EQ(facts.rxCount + facts.txCount + facts.errorCount, 0);
    EXPECT_TRUE(session.TakeReceived().isEmpty());
}

// Follows one client link through its whole life. Every step builds on the link and the counters
// left by the one before, so the order of the blocks matters.
TEST_F(SessionTest, AClientReportsConnectingBeforeItsModeIsSetThenTalks) {
    LoopbackServer server;
    ASSERT_EQ(session.Open(clientRequest("127.0.0.1", server.port())), TOpenResult::Opened);
    // Reported from inside ConnectTo, so with the mode still cmNone.
    EXPECT_EQ(reports, Reports({{leConnecting, cmNone}}));
    EXPECT_EQ(session.ConnectionMode(), cmTCPClient);
    EXPECT_EQ(session.TCPAddress(), "127.0.0.1");
    EXPECT_EQ(session.TCPPort(), QByteArray::number(server.port()));
    ASSERT_TRUE(server.waitForClients(1));
    // The server seeing its client does not mean the session has handled its own connected event
    // yet, hence a second wait before the reports are read.
    ASSERT_TRUE(WaitUntil([&] { return session.ControlSocket()->IsConnected(); }));
    EXPECT_EQ(reports.last(), (TReport{leConnected, cmTCPClient}));
    EXPECT_TRUE(session.StatusInput().tcpConnected);

    // The request keeps its defaults, so the address and the port found in the text below must
    // come from the session's link.
    TConnectionRequest fields;
    const TConnectionTextInput text = session.ConnectionTextInput(fields);
    EXPECT_EQ(text.mode, cmTCPClient);
    EXPECT_EQ(text.address, "127.0.0.1");
    EXPECT_EQ(text.tcpPort, QByteArray::number(server.port()));

    server.peer(0).send("hello\r\n");
    EXPECT_EQ(takeUntil(7), "hello\r\n");
    EXPECT_EQ(session.RxCount(), 7);

    // The length is given because the text holds a zero byte: built from the bare literal, the
    // array would end at "AT".
    EXPECT_TRUE(session.TransmitText(QByteArray("AT\0\r", 4)));
    // Waiting on the size alone and comparing afterwards lets a wrong byte show up as a readable
    // difference instead of a timeout.
    EXPECT_TRUE(WaitUntil([&] { return server.peer(0).received().size() == 4; }));
    EXPECT_EQ(server.peer(0).received(), QByteArray("AT\0\r", 4));
    EXPECT_EQ(session.TxCount(), 4);
    EXPECT_EQ(session.StatusInput().txCount, 4);

    // Closing reports the end with the mode still set, then clears it.
    reports.clear();
    session.Close();
    EXPECT_EQ(reports, Reports({{leDisconnected, cmTCPClient}}));
    EXPECT_EQ(session.ConnectionMode(), cmNone);
    EXPECT_EQ(session.RxCount(), 7); // counters stay until the next connect
    session.TransmitText("lost");    // no link: nothing sent, counted all the same
    // The 4 bytes sent earlier plus the 4 of "lost" make 8.
    EXPECT_EQ(session.TxCount(), 8);
}

TEST_F(SessionTest, OpeningAgainClosesTheOldLinkWithTheModeAlreadyCleared) {
    LoopbackServer server;
    ASSERT_TRUE(connectTo(server));
    // Forgets the reports of the first connect, so that the list below holds just what the second
    // Open causes: the old link's end first, then the new attempt.
    reports.clear();
    session.Open(clientRequest("127.0.0.1", server.port()));
    EXPECT_EQ(reports, Reports({{leDisconnected, cmNone}, {leConnecting, cmNone}}));
}

TEST_F(SessionTest, AServerReportsListeningBeforeItsModeIsSetAndTakesItsClient) {
    ASSERT_EQ(session.Open(serverRequest("0")), TOpenResult::Opened); // a port the system picks
    EXPECT_EQ(reports, Reports({{leListening, cmNone}}));
    EXPECT_EQ(session.ConnectionMode(), cmTCPServer);
    // The request asked for port 0, so the number a peer can connect to has to be read back from
    // the listening socket.
    const int32_t port = session.ControlSocket()->ListeningPort();
    ASSERT_GT(port, 0);
    EXPECT_FALSE(session.TransmitText("nobody")); // no client: nothing sent
    EXPECT_EQ(session.TxCount(), 6);              // counted all the same

    LoopbackClient peer{quint16(port)};
    ASSERT_TRUE(peer.waitConnected());
    ASSERT_TRUE(WaitUntil([&] { return session.ControlSocket()->IsConnected(); }));
    EXPECT_EQ(reports.last(), (TReport{leConnected, cmTCPServer}));
    // The lone CR has no LF after it and must arrive unchanged, neither completed nor dropped: 4
    // bytes in, 4 bytes out.
    peer.send("AB\rC");
    EXPECT_EQ(takeUntil(4), "AB\rC");
    EXPECT_TRUE(session.TransmitText("ok"));
    EXPECT_TRUE(WaitUntil([&] { return peer.received() == "ok"; }));
}

TEST_F(SessionTest, AServerPortInUseStillOpensWithTheLinkIdleAndNoReport) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any));
    QList<std::pair<int32_t, QString>> failures;
    // Connected before Open, because the failure is checked right after that call without running
    // the event loop: the signal has to come while Open is still at work.
    QObject::connect(&session, &TLinkSession::ListenFailed,
                     [&](int32_t port, const QString& cause) {
                         failures.append({port, cause});
                     });
    // A failed listen does not change the result: Open still answers Opened and the server mode is
    // set. The idle socket and the signal are what tell the failure.
    EXPECT_EQ(session.Open(serverRequest(QByteArray::number(holder.serverPort()))),
              TOpenResult::Opened);
    EXPECT_EQ(session.ConnectionMode(), cmTCPServer);
    EXPECT_EQ(session.ControlSocket()->Mode(), lmIdle);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_TRUE(boxes.requests().isEmpty());
    // Said once, with the port and the system's reason, for the window to log.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].first, int32_t(holder.serverPort()));
    EXPECT_EQ(failures[0].second, "The bound address is already in use");
}

TEST_F(SessionTest, PortTextsThatAreNoNumbersThrowBeforeAnythingOpens) {
    LoopbackServer server;
    ASSERT_TRUE(connectTo(server));
    reports.clear();
    // The port 0 is only a filler that the next line replaces with text that is no number.
    TConnectionRequest bad = clientRequest("127.0.0.1", 0);
    bad.clientPort = "twenty";
    // Caught by hand rather than with EXPECT_THROW so that the message can be compared too; the
    // failure after Open covers the case where nothing is thrown.
    try {
        session.Open(bad);
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'twenty' is not a valid integer value");
    }
    // The old link was closed first; ConnectTo never ran.
    EXPECT_EQ(reports, Reports({{leDisconnected, cmNone}}));
    EXPECT_EQ(session.ConnectionMode(), cmNone);
    EXPECT_EQ(session.ControlSocket()->Mode(), lmIdle);

    bad = serverRequest("port");
    EXPECT_THROW(session.Open(bad), EConvertError);
    EXPECT_EQ(session.ConnectionMode(), cmNone);

    // An empty address is no error: the mode is set, the link stays idle.
    TConnectionRequest empty = clientRequest("", 23);
    EXPECT_EQ(session.Open(empty), TOpenResult::Opened);
    EXPECT_EQ(session.ConnectionMode(), cmTCPClient);
    EXPECT_EQ(session.TCPPort(), "23");
    EXPECT_EQ(session.ControlSocket()->Mode(), lmIdle);
}

TEST_F(SessionTest, WithNoPageShownOpenOnlyCloses) {
    LoopbackServer server;
    // Nothing waits for the connection here, so the next Open may meet a link that is still
    // connecting; it must end up idle either way.
    session.Open(clientRequest("127.0.0.1", server.port()));
    TConnectionRequest none;
    none.page = -1;
    EXPECT_EQ(session.Open(none), TOpenResult::NoPage);
    EXPECT_EQ(session.ConnectionMode(), cmNone);
    EXPECT_EQ(session.ControlSocket()->Mode(), lmIdle);
}

} // namespace

/*
 * Runs a link as a TCP client and checks what it reports: its events in order, its mode, the
 * peer's name and address, and the message boxes. ConnectTo reports leConnecting before it
 * returns, while the outcome comes later through the event loop, so the tests pump that loop with
 * waitFor, WaitUntil or RunEventLoop. To show that something does not happen, a test runs the loop
 * for a fixed time and then compares the whole list of events or the peer's count of clients.
 * Orderly ends, failed look-ups and bad ports are final; refused and reset connections are tried
 * again after a pause.
 */
#include "tests/net/link_recorder.h"
#include "tests/support/dialog_capture.h"

#include <QElapsedTimer>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

class LinkClient : public ::testing::Test {
protected:
    void TearDown() override { RunEventLoop(10); } // lets closed sockets go

    // gtest builds a new fixture for each test, so the boxes counted here belong to one test,
    // though to every case of a loop inside it.
    DialogCapture boxes;
};

} // namespace

TEST_F(LinkClient, EmptyHostLeavesTheLinkIdleAndSilent) {
    LoopbackServer peer;
    LinkRecorder r;
    // The result is 0 even though no attempt starts; only the mode and the empty event list tell
    // this apart from a real attempt.
    EXPECT_EQ(r.link.ConnectTo("", peer.port()), 0);
    EXPECT_EQ(r.link.Mode(), lmIdle);
    EXPECT_EQ(r.link.SendText("lost"), -1); // nothing sent
    RunEventLoop(200);
    EXPECT_TRUE(r.events.isEmpty());
    EXPECT_FALSE(r.link.IsConnected());
    EXPECT_EQ(peer.count(), 0);
}

TEST_F(LinkClient, ConnectsToANumericAddressTalksAndReportsTheOrderlyEnd) {
    LoopbackServer peer;
    LinkRecorder r;
    QList<QByteArray> addressAtConnected, hostAtConnected;
    // GetPeer is asked from inside the report, to pin down what a handler can learn at that very
    // moment.
    r.onEvent = [&](TLinkEvent e) {
        if (e != leConnected) return;
        QByteArray host, address;
        r.link.GetPeer(host, address);
        hostAtConnected.append(host);
        addressAtConnected.append(address);
    };
    EXPECT_EQ(r.link.ConnectTo("127.0.0.1", peer.port()), 0);
    EXPECT_EQ(r.events, QList<TLinkEvent>({leConnecting})); // before ConnectTo returned
    EXPECT_EQ(r.link.Mode(), lmClient);
    ASSERT_TRUE(r.waitFor(leConnected));
    // Reported before it counts; the peer's name is not known yet then.
    EXPECT_EQ(r.connectedAtEvent, QList<bool>({false, false}));
    EXPECT_TRUE(r.link.IsConnected());
    EXPECT_EQ(addressAtConnected, QList<QByteArray>({"127.0.0.1"}));
    EXPECT_EQ(hostAtConnected, QList<QByteArray>({""}));
    // The name arrives in the background.
    QByteArray host, address;
    // Polled, because no event announces the name: the full event list at the end of this test has
    // no entry for it.
    EXPECT_TRUE(WaitUntil([&] {
        r.link.GetPeer(host, address);
        return !host.isEmpty();
    })) << "no name for 127.0.0.1";
    EXPECT_EQ(address, "127.0.0.1");

    ASSERT_TRUE(peer.waitForClients(1));
    // The length is given because the text holds a zero byte that would otherwise end it: 2 + 1 +
    // 5 + 1 = 9 bytes.
    r.link.SendText(QByteArray("hi\0there\r", 9));
    EXPECT_TRUE(WaitUntil([&] { return peer.peer(0).received().size() == 9; }));
    EXPECT_EQ(peer.peer(0).received(), QByteArray("hi\0there\r", 9));
    peer.peer(0).send("abc\r");
    EXPECT_TRUE(WaitUntil([&] { return r.received == "abc\r"; }));

    // The peer ends it: reported, and not tried again.
    peer.peer(0).close();
    ASSERT_TRUE(r.waitFor(leDisconnected));
    EXPECT_FALSE(r.link.IsConnected());
    EXPECT_EQ(r.link.Mode(), lmClient);
    // Both variables still hold the values of the live connection, so the empty results show that
    // GetPeer overwrites them.
    r.link.GetPeer(host, address);
    EXPECT_EQ(host, "");
    EXPECT_EQ(address, "");
    // Longer than the pause before a new attempt, so a wrong retry would show up as a second
    // client at the peer.
    RunEventLoop(1500);
    EXPECT_EQ(peer.count(), 1);
    EXPECT_EQ(r.events, QList<TLinkEvent>({leConnecting, leConnected, leDisconnected}));
    EXPECT_TRUE(boxes.requests().isEmpty());
}

TEST_F(LinkClient, APeerThatResetsIsTriedAgainAfterThePauseOneThatClosesInOrderIsNot) {
    const struct {
        const char* name;
        bool reset;
    } cases[] = {{"FIN", false}, {"RST", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer peer;
        LinkRecorder r;
        QByteArray receivedAtReport;
        // Copies the data as it stands when the end is reported. Looking at r.received afterwards
        // could not tell whether the words came before or after the report.
        r.onEvent = [&](TLinkEvent e) {
            if (e == leDisconnected) receivedAtReport = r.received;
        };
        r.link.ConnectTo("127.0.0.1", peer.port());
        ASSERT_TRUE(r.waitFor(leConnected));
        ASSERT_TRUE(peer.waitForClients(1));
        // The last words and the end arrive together: the words come first.
        peer.peer(0).send("last words\r");
        QElapsedTimer clock;
        // Started before the peer ends the connection, so the time read once the second client has
        // arrived covers the whole pause.
        clock.start();
        if (c.reset)
            peer.peer(0).reset();
        else
            peer.peer(0).close();
        ASSERT_TRUE(r.waitFor(leDisconnected));
        EXPECT_EQ(receivedAtReport, "last words\r");
        EXPECT_FALSE(r.link.IsConnected());
        EXPECT_EQ(r.link.Mode(), lmClient);
        if (c.reset) {
            EXPECT_EQ(r.link.ErrorCause().text, "Connection reset by peer");
            ASSERT_TRUE(peer.waitForClients(2));
            EXPECT_GE(clock.elapsed(), 900); // after the pause
            ASSERT_TRUE(r.waitFor(leConnected, 2));
            // The retry reports no second leConnecting: the list goes straight from leDisconnected
            // to leConnected.
            EXPECT_EQ(r.events,
                      QList<TLinkEvent>({leConnecting, leConnected, leDisconnected, leConnected}));
        } else {
            RunEventLoop(1500);
            EXPECT_EQ(peer.count(), 1);
            EXPECT_EQ(r.events, QList<TLinkEvent>({leConnecting, leConnected, leDisconnected}));
        }
        EXPECT_TRUE(boxes.requests().isEmpty());
    }
}

TEST_F(LinkClient, CloseOfAConnectedClientReportsBeforeItReturns) {
    LoopbackServer peer;
    LinkRecorder r;
    r.link.ConnectTo("127.0.0.1", peer.port());
    ASSERT_TRUE(r.waitFor(leConnected));
    r.link.Close();
    // The event loop has not run since Close, so leDisconnected must have been reported from
    // within that call.
    EXPECT_EQ(r.events, QList<TLinkEvent>({leConnecting, leConnected, leDisconnected}));
    EXPECT_EQ(r.link.Mode(), lmIdle);
    EXPECT_EQ(r.link.Connections(), 0);
    ASSERT_TRUE(peer.waitForClients(1));
    EXPECT_TRUE(WaitUntil([&] { return peer.peer(0).closed(); }));
}

TEST_F(LinkClient, TextSentJustBeforeCloseStillArrives) {
    LoopbackServer peer;
    LinkRecorder r;
    r.link.ConnectTo("127.0.0.1", peer.port());
    ASSERT_TRUE(r.waitFor(leConnected));
    ASSERT_TRUE(peer.waitForClients(1));
    // No event loop runs between SendText and Close, so Close has to let text that is still
    // waiting go out before the connection ends.
    r.link.SendText("last words\r\n");
    r.link.Close();
    // Waits for the end rather than for the text: whatever has not arrived by then never will.
    EXPECT_TRUE(WaitUntil([&] { return peer.peer(0).closed(); }));
    EXPECT_EQ(peer.peer(0).received(), "last words\r\n");
}

TEST_F(LinkClient, AHostNameWithoutAFullStopIsLookedUp) {
    LoopbackServer peer;
    LinkRecorder r;
    r.link.ConnectTo("localhost", peer.port());
    ASSERT_TRUE(r.waitFor(leConnected));
    QByteArray host, address;
    // The address can be read as soon as the link is connected, with no wait as for the peer's
    // name.
    r.link.GetPeer(host, address);
    EXPECT_EQ(address, "127.0.0.1");
}

TEST_F(LinkClient, AHostNameWithFullStopsIsLookedUpNotTakenForAnAddress) {
    LinkRecorder r;
    // The top-level name "invalid" is reserved and never resolves, so the attempt ends in the
    // look-up and port 23 is not reached.
    r.link.ConnectTo("device.lab.invalid", 23);
    EXPECT_EQ(r.events, QList<TLinkEvent>({leConnecting}));
    ASSERT_TRUE(r.waitFor(leDisconnected));
    // The look-up's own answer, and no new attempt.
    EXPECT_EQ(boxes.texts(), QStringList({"Host 'device.lab.invalid' not found"}));
    RunEventLoop(1500);
    EXPECT_EQ(r.events, QList<TLinkEvent>({leConnecting, leDisconnected}));
    EXPECT_EQ(r.link.Mode(), lmClient);
}

TEST_F(LinkClient, ARefusedAttemptIsReportedAndTriedAgainAfterAPause) {
    const quint16 port = RefusingPort();
    LinkRecorder r;
    // One time for each failed attempt; the differences between neighbours are the pauses.
    QList<qint64> reportedAt;
    QElapsedTimer clock;
    clock.start();
    r.onEvent = [&](TLinkEvent e) {
        if (e == leDisconnected) reportedAt.append(clock.elapsed());
    };
    r.link.ConnectTo("127.0.0.1", port);
    // Three failures give two gaps to measure. The gaps have only a lower bound, so a slow machine
    // does not fail the test.
    ASSERT_TRUE(r.waitFor(leDisconnected, 3));
    EXPECT_EQ(r.link.ErrorCause().error, QAbstractSocket::ConnectionRefusedError);
    EXPECT_FALSE(r.link.ErrorCause().text.isEmpty());
    EXPECT_GE(reportedAt[1] - reportedAt[0], 900);
    EXPECT_GE(reportedAt[2] - reportedAt[1], 900);
    EXPECT_FALSE(r.connectedAtEvent.contains(true));

    // Someone starts listening there: the next attempt gets through.
    QTcpServer late;
    // Takes the very port that refused until now. ConnectTo is not called again, so the connection
    // can only come from the link's own retries.
    ASSERT_TRUE(late.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(r.waitFor(leConnected));
    EXPECT_TRUE(r.link.IsConnected());
    EXPECT_TRUE(boxes.requests().isEmpty());
}

TEST_F(LinkClient, CloseEndsTheRetriesSilently) {
    LinkRecorder r;
    r.link.ConnectTo("127.0.0.1", RefusingPort());
    ASSERT_TRUE(r.waitFor(leDisconnected));
    // Called during the pause after a refused attempt. The failure is already reported, so Close
    // adds no event and only has to cancel the next attempt.
    r.link.Close();
    RunEventLoop(1500);
    EXPECT_EQ(r.events, QList<TLinkEvent>({leConnecting, leDisconnected}));
    EXPECT_EQ(r.link.Mode(), lmIdle);

    // And an attempt still under way goes without a report.
    r.link.ConnectTo("127.0.0.1", RefusingPort());
    // The loop has not run since ConnectTo, so the attempt has no outcome yet. Unlike Close on a
    // connected link, this one reports no leDisconnected.
    r.link.Close();
    RunEventLoop(300);
    EXPECT_EQ(r.events, QList<TLinkEvent>({leConnecting, leDisconnected, leConnecting}));
}

TEST_F(LinkClient, BadHostTextsEndInADefinedState) {
    struct Case {
        QByteArray host;
        bool reportsEnd; // the layer gives up on its own
    };
    const QList<Case> cases = {
        {"   ", true},
        {"::1", true}, // not an IPv4 address, and not a name
        {QByteArray(300, 'a'), true},
        {"no-such-host-varnolt", true},
        {"1.2.3", false}, // a name to the look-up; it may take it for 1.2.0.3
    };
    // All at once: each link is on its own.
    std::vector<std::unique_ptr<LinkRecorder>> links;
    // Each recorder sits behind a pointer, so it keeps its address while the vector grows and
    // earlier links are already at work.
    for (const Case& c : cases) {
        links.push_back(std::make_unique<LinkRecorder>());
        EXPECT_EQ(links.back()->link.ConnectTo(c.host, 23), 0);
        EXPECT_EQ(links.back()->events, QList<TLinkEvent>({leConnecting}));
    }
    for (int i = 0; i < cases.size(); ++i) {
        // What becomes of "1.2.3" depends on the system's look-up, so that case is not waited for
        // and only has to close properly below.
        if (cases[i].reportsEnd) {
            EXPECT_TRUE(links[i]->waitFor(leDisconnected)) << cases[i].host.left(30).constData();
        }
    }
    RunEventLoop(1200); // no new attempt for a host that is not there
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].host.left(30).constData());
        LinkRecorder& r = *links[i];
        if (cases[i].reportsEnd) {
            EXPECT_EQ(r.events, QList<TLinkEvent>({leConnecting, leDisconnected}));
            EXPECT_TRUE(
                boxes.texts().contains(QString("Host '%1' not found").arg(QString(cases[i].host))));
        }
        // Close has to lead to lmIdle from whatever state the case reached, an attempt still under
        // way included.
        r.link.Close();
        EXPECT_EQ(r.link.Mode(), lmIdle);
        EXPECT_FALSE(r.link.IsConnected());
    }
}

TEST_F(LinkClient, BadPortsEndWithAReportAndTheLayersMessage) {
    // Valid ports run from 1 to 65535: 0 and 65536 lie just outside, -1 and 70000 further off.
    const QList<int32_t> ports = {0, -1, 65536, 70000};
    std::vector<std::unique_ptr<LinkRecorder>> links;
    for (int32_t port : ports) {
        links.push_back(std::make_unique<LinkRecorder>());
        // A bad port does not show in the result, which is 0 here too; it comes as a report and a
        // box.
        EXPECT_EQ(links.back()->link.ConnectTo("127.0.0.1", port), 0);
    }
    for (auto& r : links)
        EXPECT_TRUE(r->waitFor(leDisconnected));
    RunEventLoop(1200); // and no new attempt
    for (int i = 0; i < ports.size(); ++i) {
        SCOPED_TRACE(ports[i]);
        EXPECT_EQ(links[i]->events, QList<TLinkEvent>({leConnecting, leDisconnected}));
        EXPECT_TRUE(boxes.texts().contains(QString("%1 is not a valid port number").arg(ports[i])));
    }
    // One box for each port, four in all: a link that tried again would have added more.
    EXPECT_EQ(boxes.requests().size(), ports.size());
}

TEST_F(LinkClient, APeerNameThatArrivesAfterTheConnectionIsGoneTouchesNothing) {
    LoopbackServer peer;
    {
        // The inner scope destroys the link before the loop runs on, so a late answer would meet
        // an object that no longer exists.
        LinkRecorder r;
        // Closed from inside its own report, before the name could arrive.
        r.onEvent = [&](TLinkEvent e) {
            // Close runs while the link is still inside its leConnected report, so the link must
            // cope with being ended by its own callback.
            if (e == leConnected) r.link.Close();
        };
        r.link.ConnectTo("127.0.0.1", peer.port());
        ASSERT_TRUE(r.waitFor(leDisconnected));
        EXPECT_EQ(r.link.Mode(), lmIdle);
    }
    RunEventLoop(1000); // the name's answer, if it comes, finds nothing
    SUCCEED();
}

TEST_F(LinkClient, AnExceptionInACallbackGoesToTheErrorBoxAndTheLinkGoesOn) {
    LoopbackServer peer;
    LinkRecorder r;
    r.onEvent = [&](TLinkEvent e) {
        if (e == leConnected) throw std::runtime_error("status refresh failed");
    };
    r.link.ConnectTo("127.0.0.1", peer.port());
    ASSERT_TRUE(r.waitFor(leConnected));
    EXPECT_EQ(boxes.texts(), QStringList({"status refresh failed"}));
    // The count had not risen yet when the report failed.
    EXPECT_FALSE(r.link.IsConnected());
    ASSERT_TRUE(peer.waitForClients(1));
    // The socket outlives the failed report: data still reaches the recorder although IsConnected
    // was false just before.
    peer.peer(0).send("still here");
    EXPECT_TRUE(WaitUntil([&] { return r.received == "still here"; }));
}

// What the main window says about its TCP/IP link: a peer that ends (in order
// or with a reset) after its last words, a send that no peer takes, a server
// that cannot listen, and a flood that outgrows memory. Real loopback peers;
// the receive tick by hand.

#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_view.h"
#include "tests/support/main_window.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>
#include <memory>

namespace {

using Lines = QList<QByteArray>;

// Brings the main window's link into a given state with loopback peers and compares the lines in
// the view with the expected ones. Most tests connect, wait until the session reports the
// connection, and clear the view so that only later lines count. Then the peer or a button handler
// acts, and the test checks lines, counters and message boxes. WaitUntil lets events arrive, while
// tickUntil also runs the receive tick, and which of the two a test uses is part of what it
// proves.
class LinkEvents : public MainWindowTest {
protected:
    void clearView() {
        // What remains is one line holding a space. New lines do not appear below it: the expected
        // lists start with the new text and end with the space.
        form().Memo1->Lines()->Clear();
        form().Memo1->Lines()->Add(" ");
    }
    // The lines are joined with a line feed, so a part without one can only match inside a single
    // line.
    bool viewHas(const QByteArray& part) const { return lines().join('\n').contains(part); }
};

TEST_F(LinkEvents, WhatArrivedBeforeThePeerEndedIsShownBeforeDisconnected) {
    const struct {
        const char* name;
        // True when the window listens and the peer connects to it, false when the window is the
        // client.
        bool server;
        bool reset;
    } cases[] = {
        {"client, FIN", false, false},
        {"client, RST", false, true},
        {"server, FIN", true, false},
        {"server, RST", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        destroyForms();
        openForms();
        LoopbackServer server;
        std::unique_ptr<LoopbackClient> client;
        // Points into the client or the server of this pass and owns nothing.
        LoopbackPeer* peer = nullptr;
        if (c.server) {
            listenAnywhere();
            // The port is known only once the window listens, so listenAnywhere comes first.
            client = std::make_unique<LoopbackClient>(
                quint16(session().ControlSocket()->ListeningPort()));
            peer = client.get();
        } else {
            connectClient("127.0.0.1", server.port());
            ASSERT_TRUE(server.waitForClients(1));
            peer = &server.peer(0);
        }
        // Clearing has to wait for the connection, or lines about connecting could land in front
        // of those checked by index below.
        ASSERT_TRUE(WaitUntil([&] { return session().ControlSocket()->IsConnected(); }));
        clearView();
        // The last words and the end arrive between two ticks.
        peer->send("line one\rline two\rpartial tail");
        if (c.reset)
            peer->reset();
        else
            peer->close();
        // No tick is run by hand here, so the handling of the disconnect has to show the waiting
        // bytes itself.
        ASSERT_TRUE(WaitUntil([&] { return viewHas("COMMAND>Disconnected "); }));
        const Lines shown = unstampedLines();
        ASSERT_GE(shown.size(), 5);
        // The tail came without a CR, yet it gets its own line ahead of the Disconnected line.
        EXPECT_EQ(shown.mid(0, 3), Lines({"[t] REMOTE >line one", "[t] REMOTE >line two",
                                          "[t] REMOTE >partial tail"}));
        EXPECT_TRUE(shown[3].startsWith("[t] COMMAND>Disconnected ")) << shown[3].toStdString();
        // 8 + 1 + 8 + 1 + 12: the two CRs count although the view does not show them.
        EXPECT_EQ(session().RxCount(), 30);
    }
}

TEST_F(LinkEvents, AllThatArrivedBeforeThePeerEndedIsShownBeforeDisconnectedHoweverMuch) {
    // More than a tick shows in its time: the event shows all of it first.
    form().ReceiveBudgetMs = 0;
    LoopbackServer server;
    connectClient("127.0.0.1", server.port());
    ASSERT_TRUE(server.waitForClients(1));
    ASSERT_TRUE(WaitUntil([&] { return session().ControlSocket()->IsConnected(); }));
    clearView();
    const int64_t total = 300000;
    // With true the peer ends the connection after the last byte, which the wait below relies on.
    server.peer(0).stream(total, true);
    ASSERT_TRUE(WaitUntil([&] { return viewHas("COMMAND>Disconnected "); }));
    const Lines shown = lines();
    qsizetype end = 0;
    // The loop needs no bound because the wait above has already found such a line.
    while (!shown[end].contains("COMMAND>Disconnected "))
        ++end;
    // Only lines ahead of the Disconnected line are compared, so bytes shown after it would count
    // as lost.
    EXPECT_TRUE(ReceivedPayloads(shown.mid(0, end), false) ==
                AsShown(StreamBytes(0, total), false));
    EXPECT_EQ(session().RxCount(), total);
}

TEST_F(LinkEvents, ASendThatNoPeerTakesIsEchoedCountedAndSaidOnce) {
    const struct {
        const char* name;
        // Leaves the window with a link that is open or has been, but with no peer to take a send.
        std::function<void(LoopbackServer&)> open;
    } cases[] = {
        {"client still trying",
         [this](LoopbackServer&) { connectClient("127.0.0.1", RefusingPort()); }},
        {"server without a client", [this](LoopbackServer&) { listenAnywhere(); }},
        {"client whose peer closed",
         [this](LoopbackServer& server) {
             connectClient("127.0.0.1", server.port());
             // A failed ASSERT here leaves only this lambda, and the test body carries on.
             ASSERT_TRUE(server.waitForClients(1));
             ASSERT_TRUE(WaitUntil([&] { return session().ControlSocket()->IsConnected(); }));
             server.peer(0).close();
             // Waiting for this line makes sure the window has noticed the end before anything is
             // sent.
             ASSERT_TRUE(WaitUntil([&] { return viewHas("COMMAND>Disconnected "); }));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        destroyForms();
        openForms();
        LoopbackServer server;
        c.open(server);
        // Also removes the Disconnected line that the third case has just produced.
        clearView();
        session().ResetCounters();

        form().SendEdit->setText("AT");
        RunHandler([&] { form().Button1Click(); });
        // The text "AT" is two bytes and the send counts two more of its own, even though nobody
        // receives them.
        EXPECT_EQ(session().TxCount(), 4); // handed to the link, as ever
        EXPECT_EQ(unstampedLines(), Lines({"[t] LOCAL  >AT", "",
                                           "[t] COMMAND>Nothing sent - no peer connected", " "}));

        // A script: its echo lines, then one line for all of it.
        clearView();
        form().CheckBox1->setChecked(true);
        form().ScriptMemo->setPlainText("one\ntwo");
        RunHandler([&] { form().Button4Click(); });
        // Two script lines are echoed but the notice comes once, after both.
        EXPECT_EQ(unstampedLines(), Lines({"[t] LOCAL  >one", "[t] LOCAL  >two",
                                           "[t] COMMAND>Nothing sent - no peer connected", " "}));
        EXPECT_TRUE(boxes.requests().isEmpty());
    }
}

TEST_F(LinkEvents, ASendThatAPeerTakesSaysNothingMore) {
    LoopbackServer server;
    connectClient("127.0.0.1", server.port());
    ASSERT_TRUE(server.waitForClients(1));
    ASSERT_TRUE(WaitUntil([&] { return session().ControlSocket()->IsConnected(); }));
    clearView();
    form().SendEdit->setText("");
    RunHandler([&] { form().Button2Click(); }); // even an empty text
    // The notice depends on whether there is a peer, not on the length of the text: an empty send
    // to a connected peer gives just the bare echo.
    EXPECT_EQ(unstampedLines(), Lines({"[t] LOCAL  >", " "}));
}

TEST_F(LinkEvents, AServerThatCannotListenSaysWhichPortAndWhy) {
    QTcpServer holder;
    // Listening without a port number lets the system pick a free one. The holder keeps it for the
    // whole test, so the window's own listen finds it taken.
    ASSERT_TRUE(holder.listen(QHostAddress::Any));
    listen(holder.serverPort());
    // The dialog goes on as before: closed, the link idle, no box.
    EXPECT_EQ(dialog().result(), int(mrOk));
    // The mode stays that of a server although nothing is listening.
    EXPECT_EQ(session().ConnectionMode(), cmTCPServer);
    EXPECT_TRUE(boxes.requests().isEmpty());
    EXPECT_EQ(unstampedLines(), Lines({"[t] COMMAND>Cannot listen on port " +
                                           QByteArray::number(holder.serverPort()) +
                                           ": The bound address is already in use",
                                       " "}));
}

TEST_F(LinkEvents, AFloodThatOutgrowsMemoryClosesTheLinkOnceAndExitStillWorks) {
    LoopbackServer server;
    connectClient("127.0.0.1", server.port());
    ASSERT_TRUE(server.waitForClients(1));
    ASSERT_TRUE(WaitUntil([&] { return session().ControlSocket()->IsConnected(); }));
    // The store may hold 4 MiB and the peer streams 64 MiB, sixteen times as much, so the limit is
    // reached long before the stream ends.
    form().Memo1->Lines()->SetStoreLimitForTesting(4 << 20);
    server.peer(0).stream(int64_t(64) << 20, false);
    ASSERT_TRUE(tickUntil([&] { return !boxes.requests().isEmpty(); }, 60000));
    EXPECT_EQ(boxes.texts(), QStringList({"Out of memory: what arrives can no longer be shown, "
                                          "so the connection has been closed."}));
    EXPECT_EQ(session().ConnectionMode(), cmNone);
    EXPECT_EQ(panel(0), "Not Connected");
    // The stream was started with false, so the peer does not end by itself and the close it sees
    // comes from the window.
    EXPECT_TRUE(WaitUntil([&] { return server.peer(0).closed(); }));

    // What is shown stays; no tick asks again.
    const Lines kept = lines();
    // Guards the comparison below: an emptied view would also stay the same from tick to tick.
    EXPECT_GT(kept.size(), 1000);
    for (int i = 0; i < 20; ++i)
        tick();
    EXPECT_EQ(boxes.requests().size(), 1);
    EXPECT_EQ(lines(), kept);
    EXPECT_TRUE(closeMainWindow());
}

} // namespace

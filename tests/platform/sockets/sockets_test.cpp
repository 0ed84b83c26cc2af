/*
 * Checks the address parser and the server and client sockets over real loopback connections.
 * Socket events arrive through the event loop, so the tests let it run with WaitUntil until a
 * condition holds, and check directly where the effect must come before a call returns. The tests
 * cover the order of events against the list of connections, failure to listen, the limit on
 * buffered input and closing.
 */
#include "platform/base/exceptions.h"
#include "platform/sockets/client.h"
#include "platform/sockets/server.h"
#include "platform/sockets/sockets.h"
#include "tests/support/dialog_capture.h"
#include "tests/support/loopback_peer.h"

#include <gtest/gtest.h>

TEST(ParseIPv4, OnlyFourDecimalNumbersUpTo255) {
    struct Case {
        const char* text;
        bool numeric;
        uint32_t address;
    };
    const Case cases[] = {
        {"127.0.0.1", true, 0x7F000001},
        {"0.0.0.0", true, 0},
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"010.001.0.9", true, 0x0A010009}, // decimal, not octal
        {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},
        {"256.1.1.1", false, 0},
        {"1.2.3.", false, 0},
        {"1..2.3", false, 0},
        {"1.2.3.0004", false, 0},
        {" 1.2.3.4", false, 0},
        {"1.2.3.4 ", false, 0},
        {"0x7f.0.0.1", false, 0},
        {"-1.2.3.4", false, 0},
        {"localhost", false, 0},
        {"localhost.", false, 0},
        {"device.lab.example", false, 0},
        {"1.2.3.a", false, 0},
        {"::1", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t address = 0;
        EXPECT_EQ(ParseIPv4(c.text, &address), c.numeric) << c.text;
        // The address is compared only for text that was accepted; what a refusal leaves in it is
        // not tested.
        if (c.numeric) {
            EXPECT_EQ(address, c.address) << c.text;
        }
    }
}

TEST(ServerSocket, ListsAConnectionBeforeItsConnectEventAndUntilAfterItsDisconnectEvent) {
    TServerSocket server(nullptr);
    // Port 0 lets the system pick a free one, which LocalPort then tells, so that test runs do not
    // collide.
    server.SetPort(0);
    server.SetActive(true);
    QList<int> listedAtConnect, listedAtDisconnect;
    server.OnClientConnect = [&](QObject* sender, TCustomWinSocket* socket) {
        EXPECT_EQ(sender, &server);
        // A new connection goes to the end of the list, so during its own event it must be the
        // last entry.
        listedAtConnect.append(server.Connections(server.ActiveConnections() - 1) == socket);
    };
    server.OnClientDisconnect = [&](QObject*, TCustomWinSocket* socket) {
        bool listed = false;
        for (int i = 0; i < server.ActiveConnections(); ++i)
            listed |= server.Connections(i) == socket;
        listedAtDisconnect.append(listed);
    };
    LoopbackClient first(server.LocalPort());
    // The second client connects only after the first is listed, which makes entry 1 below surely
    // the second.
    ASSERT_TRUE(WaitUntil([&] { return server.ActiveConnections() == 1; }));
    LoopbackClient second(server.LocalPort());
    ASSERT_TRUE(WaitUntil([&] { return server.ActiveConnections() == 2; }));
    const TCustomWinSocket* secondSocket = server.Connections(1);
    first.close();
    ASSERT_TRUE(WaitUntil([&] { return server.ActiveConnections() == 1; }));
    // Once the first is gone the second moves from index 1 to 0; an index does not stay with a
    // connection.
    EXPECT_EQ(server.Connections(0), secondSocket); // the oldest still listed
    EXPECT_EQ(listedAtConnect, QList<int>({1, 1}));
    EXPECT_EQ(listedAtDisconnect, QList<int>({1}));

    // Closing the server drops the rest without any event.
    server.SetActive(false);
    EXPECT_EQ(server.ActiveConnections(), 0);
    EXPECT_EQ(server.LocalPort(), 0);
    ASSERT_TRUE(WaitUntil([&] { return second.closed(); }));
    EXPECT_EQ(listedAtDisconnect.size(), 1);
}

TEST(ServerSocket, ThrowsWhenItCannotListen) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
    // One port already in use and three outside the range of 0 to 65535. Cut to 16 bits, 65536
    // would become 0 and 70000 would become 4464, both ports one could listen on, so the range has
    // to be checked before the number is narrowed.
    for (int32_t port : {int32_t(holder.serverPort()), -1, 65536, 70000}) {
        TServerSocket server(nullptr);
        server.SetPort(port);
        EXPECT_THROW(server.SetActive(true), Exception) << port;
        EXPECT_FALSE(server.Active());
    }
}

TEST(ClientSocket, HoldsAtMostItsReadBufferAndTheSystemHoldsThePeerBack) {
    LoopbackServer peer;
    TClientSocket client;
    client.SetAddress("127.0.0.1");
    client.SetPort(peer.port());
    client.SetReadBufferSize(64 * 1024);
    client.SetActive(true);
    ASSERT_TRUE(peer.waitForClients(1));
    ASSERT_TRUE(WaitUntil([&] { return client.Socket()->Connected(); }));
    // Nobody reads: the layer fills up to its limit, the system's buffers
    // fill, and the sender cannot hand over the whole stream.
    const int64_t total = 64 << 20;
    peer.peer(0).stream(total, false);
    ASSERT_TRUE(WaitUntil([&] { return client.Socket()->ReceiveLength() >= 64 * 1024; }));
    // More time in the event loop gives a client that kept on reading the chance to pass its
    // limit.
    RunEventLoop(300);
    EXPECT_LE(client.Socket()->ReceiveLength(), 64 * 1024);
    EXPECT_FALSE(peer.peer(0).streamDone());
}

TEST(ClientSocket, ClosingAConnectedClientReportsBeforeItReturns) {
    LoopbackServer peer;
    TClientSocket client;
    int disconnects = 0;
    client.OnDisconnect = [&](QObject*, TCustomWinSocket*) { ++disconnects; };
    client.SetAddress("127.0.0.1");
    client.SetPort(peer.port());
    client.SetActive(true);
    ASSERT_TRUE(WaitUntil([&] { return client.Socket()->Connected(); }));
    // No event loop runs between this call and the check, so OnDisconnect must be called inside
    // it, once.
    client.SetActive(false);
    EXPECT_EQ(disconnects, 1);
    EXPECT_FALSE(client.Socket()->Connected());
    EXPECT_EQ(client.Socket()->RemoteAddress(), QByteArray());
    // The server side may not have accepted the connection yet, and peer(0) needs an accepted one.
    ASSERT_TRUE(peer.waitForClients(1));
    EXPECT_TRUE(WaitUntil([&] { return peer.peer(0).closed(); }));
}

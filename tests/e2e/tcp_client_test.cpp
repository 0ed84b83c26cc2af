// The program as a TCP client of a peer on 127.0.0.1: every send path, both
// display modes, a function key and a script; then a second start that finds
// the settings and the history of the first.

#include "tests/e2e/end_to_end.h"

#include <QRegularExpression>

using TcpClient = EndToEnd;

namespace {

QRegularExpression connectedCaption(quint16 port) {
    return QRegularExpression(
        QStringLiteral("^Varnolt - \\[TCPIP Client - Host:[^,]*,  Address:127\\.0\\.0\\.1,  "
                       "Port:%1\\]$")
            .arg(port));
}

} // namespace

TEST_F(TcpClient, SendsAndShowsBothWaysThenFindsItsSettingsAndHistoryAgain) {
    LoopbackServer peers;
    const quint16 port = peers.port();
    const QString portText = QString::number(port);

    start();
    ASSERT_TRUE(varnolt->started());
    ASSERT_TRUE(varnolt->connectTcpClient("127.0.0.1", port));
    ASSERT_TRUE(peers.waitForClients(1));
    LoopbackPeer& peer = peers.peer(0);
    ASSERT_TRUE(varnolt->waitCaption(connectedCaption(port))) << varnolt->caption().toStdString();

    // The three buttons of the send row, and Enter for a plain send.
    ASSERT_TRUE(varnolt->setSendText("hello") && varnolt->pressEnter());
    ASSERT_TRUE(PeerGot(peer, "hello"));
    ASSERT_TRUE(varnolt->setSendText("AT") && varnolt->clickSendWithCrLf());
    ASSERT_TRUE(PeerGot(peer, "helloAT\r\n"));
    ASSERT_TRUE(varnolt->setSendText("AT$0D#065") && varnolt->clickSendSpecial());
    ASSERT_TRUE(PeerGot(peer, "helloAT\r\nAT\rA"));

    // Received text, shown as ASCII, then as hex.
    peer.send("hello\r");
    captureContaining("REMOTE >hello");
    ASSERT_TRUE(varnolt->asHex());
    peer.send("hi\r");
    captureContaining("REMOTE >68 69 0D");

    // A function key sends its text decoded, wherever the focus is.
    ASSERT_TRUE(varnolt->showPage(VarnoltUser::Page::FunctionKeys));
    ASSERT_TRUE(varnolt->setFunctionKeyText(2, "F2$0D"));
    ASSERT_TRUE(varnolt->key("F2"));
    ASSERT_TRUE(PeerGot(peer, "helloAT\r\nAT\rAF2\r"));

    // A script of two lines, sent decoded, each echoed.
    ASSERT_TRUE(varnolt->showPage(VarnoltUser::Page::Script));
    ASSERT_TRUE(varnolt->setScript({"AT$0D", "ATZ$0D"}));
    ASSERT_TRUE(varnolt->clickEchoLocally());
    ASSERT_TRUE(varnolt->clickScriptSendSpecial());
    ASSERT_TRUE(PeerGot(peer, "helloAT\r\nAT\rAF2\rAT\rATZ\r"));

    // A received line still in progress ends the capture.
    ASSERT_TRUE(varnolt->showPage(VarnoltUser::Page::History));
    peer.send("\x01\x02");
    const QByteArray capture = captureContaining("REMOTE >01 02 ");
    EXPECT_TRUE(LinesMatch(capture, {
                                        "[{T}] COMMAND>Trying to connect ",
                                        "[{T}] COMMAND>Connected TCPIP Client - Host:{*},  "
                                        "Address:127.0.0.1,  Port:" +
                                            portText,
                                        "[{T}] LOCAL  >hello",
                                        "[{T} ] LOCAL  >AT",
                                        "",
                                        "[{T}] LOCAL^ >AT$0D#065",
                                        "[{T}] REMOTE >hello",
                                        "[{T}] COMMAND>Display Set to HEX",
                                        "[{T}] REMOTE >68 69 0D",
                                        "[{T}] LOCAL^ >F2$0D",
                                        "[{T}] LOCAL^ >AT$0D",
                                        "[{T}] LOCAL^ >ATZ$0D",
                                        "[{T}] REMOTE >01 02 ",
                                    }));
    screenshotIfAsked();

    ASSERT_EQ(varnolt->exit(), 0);
    EXPECT_TRUE(WaitUntil([&] { return peer.closed(); })) << "the link stayed open";
    const QByteArray settings = CrLfLines(Settings({{"TCPIPAddress", "127.0.0.1"},
                                                    {"TCPIPClientPort", portText},
                                                    {"Page", "1"},
                                                    {"F2", "F2$0D"}}));
    EXPECT_EQ(folder.read("varnolt.ini"), settings);
    const QByteArray history = "hello\r\nAT\r\nAT$0D#065\r\nF2$0D\r\n";
    EXPECT_EQ(folder.read("History.txt"), history);

    // The second start: the dialog shows the stored client settings, the
    // history and the function key are back.
    start();
    ASSERT_TRUE(varnolt->started());
    EXPECT_EQ(varnolt->caption(), "Varnolt");
    ASSERT_TRUE(varnolt->connectShown());
    ASSERT_TRUE(peers.waitForClients(2));
    LoopbackPeer& again = peers.peer(1);
    ASSERT_TRUE(varnolt->waitCaption(connectedCaption(port))) << varnolt->caption().toStdString();
    // Up recalls the newest entry into the send box; Enter sends it as typed.
    ASSERT_TRUE(varnolt->key("Up") && varnolt->pressEnter());
    ASSERT_TRUE(PeerGot(again, "F2$0D"));
    ASSERT_TRUE(varnolt->key("F2"));
    ASSERT_TRUE(PeerGot(again, "F2$0DF2\r"));

    ASSERT_EQ(varnolt->exit(), 0);
    EXPECT_EQ(folder.read("varnolt.ini"), settings);
    EXPECT_EQ(folder.read("History.txt"), history + "F2$0D\r\nF2$0D\r\n");
}

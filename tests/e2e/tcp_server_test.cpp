// The program as a TCP server: a client on 127.0.0.1 connects, both sides
// send, the client leaves; the caption follows each step.

#include "tests/e2e/end_to_end.h"

#include <QRegularExpression>

using TcpServer = EndToEnd;

TEST_F(TcpServer, TalksWithItsClientAndShowsItComeAndGo) {
    const quint16 port = RefusingPort(); // free at the moment
    const QString waiting = QStringLiteral("Varnolt - [TCPIP Client - Host:,  Address:]");

    start();
    ASSERT_TRUE(varnolt->started());
    ASSERT_TRUE(varnolt->connectTcpServer(port));
    ASSERT_TRUE(varnolt->waitCaption(waiting)) << varnolt->caption().toStdString();

    LoopbackClient client(port);
    ASSERT_TRUE(client.waitConnected());
    ASSERT_TRUE(varnolt->waitCaption(QRegularExpression(
        QStringLiteral("^Varnolt - \\[TCPIP Client - Host:[^,]*,  Address:127\\.0\\.0\\.1\\]$"))))
        << varnolt->caption().toStdString();

    // The program speaks first and the client answers what it got, so the
    // order of the lines in the view is settled.
    ASSERT_TRUE(varnolt->setSendText("pong") && varnolt->pressEnter());
    ASSERT_TRUE(PeerGot(client, "pong"));
    ASSERT_TRUE(varnolt->setSendText("$00$FF#127") && varnolt->clickSendSpecial());
    ASSERT_TRUE(PeerGot(client, QByteArray("pong\x00\xFF\x7F", 7)));
    client.send("ping\r");
    captureContaining("REMOTE >ping");

    client.close();
    ASSERT_TRUE(varnolt->waitCaption(waiting)) << varnolt->caption().toStdString();
    const QByteArray capture = captureContaining("Disconnected");
    EXPECT_TRUE(LinesMatch(capture, {
                                        "[{T}] COMMAND>Waiting for connection ",
                                        "[{T}] COMMAND>Connected TCPIP Client - Host:{*},  "
                                        "Address:127.0.0.1",
                                        "[{T}] LOCAL  >pong",
                                        "[{T}] LOCAL^ >$00$FF#127",
                                        "[{T}] REMOTE >ping",
                                        "[{T}] COMMAND>Disconnected TCPIP Client - Host:{*},  "
                                        "Address:{*}",
                                        " ",
                                    }));

    ASSERT_EQ(varnolt->exit(), 0);
    EXPECT_EQ(
        folder.read("varnolt.ini"),
        CrLfLines(Settings(
            {{"TCPIPServerPort", QString::number(port)}, {"TCPIPClient", "0"}, {"Page", "1"}})));
    EXPECT_EQ(folder.read("History.txt"), "pong\r\n$00$FF#127\r\n");
}

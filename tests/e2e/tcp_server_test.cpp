// The program as a TCP server: a client on 127.0.0.1 connects, both sides
// send, the client leaves; the caption follows each step.

#include "platform/base/descriptors.h"
#include "tests/e2e/end_to_end.h"
#include "tests/support/raw_clients.h"

#include <QFile>
#include <QRegularExpression>

#include <sys/resource.h>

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

// The usual desktop limit of open files, and more clients than it allows:
// the program raises its own limit as far as the system lets it; where it
// cannot, it keeps the clients it can spare descriptors for, turns the rest
// away with one line, and goes on.
TEST_F(TcpServer, MoreClientsThanOpenFilesAllowAreTurnedAwayWithOneLine) {
    RaiseDescriptorLimit(); // the clients here take one each
    if (SpareDescriptors() < 1200) GTEST_SKIP() << "too few open files allowed here";
    const struct {
        rlim_t soft, hard;
        bool turnedAway;
    } cases[] = {
        {1024, 1024, true},  // as `ulimit -n 1024` leaves a shell
        {1024, 4096, false}, // a soft limit the program can raise
    };
    const int clientCount = 1100;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "open files " << c.soft << ":" << c.hard);
        const quint16 port = RefusingPort();
        const QString log = folder.aside(QStringLiteral("log-%1.txt").arg(c.hard));
        const rlimit files{c.soft, c.hard};
        start({"--listen", QString::number(port), "--log", log},
              [files] { setrlimit(RLIMIT_NOFILE, &files); });
        ASSERT_TRUE(varnolt->started());
        auto logged = [&] {
            QFile file(log);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        ASSERT_TRUE(Eventually([&] { return logged().contains("Waiting for connection"); }));

        const RawClients clients(port, clientCount);
        ASSERT_EQ(clients.size(), clientCount);
        auto kept = [&] { return int(logged().count("COMMAND>Connected TCPIP Client")); };
        if (c.turnedAway) {
            ASSERT_TRUE(Eventually([&] {
                return logged().contains("Further clients refused") &&
                       kept() + clients.closedByServer() == clientCount;
            })) << kept()
                << " kept, " << clients.closedByServer() << " turned away";
            const QByteArray text = logged();
            EXPECT_EQ(text.count("Further clients refused"), 1);
            EXPECT_TRUE(text.contains("Further clients refused - " + QByteArray::number(kept()) +
                                      " connected, as many as the limit of 1024 open files "
                                      "allows"));
            EXPECT_GT(kept(), 0);
        } else {
            ASSERT_TRUE(Eventually([&] { return kept() == clientCount; })) << kept() << " kept";
            EXPECT_FALSE(logged().contains("Further clients refused"));
        }
        EXPECT_EQ(clients.stillOpen(), kept());
        // Alive and answering: it closes as a user closes it.
        EXPECT_TRUE(varnolt->running());
        ASSERT_EQ(varnolt->exit(), 0) << varnolt->output().toStdString();
    }
}

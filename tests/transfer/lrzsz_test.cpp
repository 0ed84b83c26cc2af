// Transfers against lrzsz (sx, rx, sb, rb) on the far side of a pty pair,
// and over TCP through socat: judged by the file that arrives.

#include "serial/serial32.h"
#include "tests/support/peer_process.h"
#include "tests/support/pty_pair.h"
#include "tests/transfer/transfer_fixture.h"
#include "transfer/xmodem_frame.h"

#include <QTcpServer>
#include <fcntl.h>
#include <unistd.h>

namespace {

enum class Kind { XmodemChecksum, XmodemCrc, Xmodem1K, Ymodem };

const char* name(Kind k) {
    switch (k) {
    case Kind::XmodemChecksum:
        return "XMODEM checksum";
    case Kind::XmodemCrc:
        return "XMODEM-CRC";
    case Kind::Xmodem1K:
        return "XMODEM-1K";
    case Kind::Ymodem:
        return "YMODEM";
    }
    return "";
}

TTransferProtocol protocolOf(Kind k) {
    return k == Kind::Ymodem     ? TTransferProtocol::Ymodem
           : k == Kind::Xmodem1K ? TTransferProtocol::Xmodem1K
                                 : TTransferProtocol::Xmodem;
}

// XMODEM cannot tell the size: the payload, then only padding to a whole block.
::testing::AssertionResult sameFile(Kind k, const QByteArray& sent, const QByteArray& got) {
    if (k == Kind::Ymodem) {
        if (got == sent) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << got.size() << " bytes came of " << sent.size();
    }
    if (!got.startsWith(sent)) return ::testing::AssertionFailure() << "the payload differs";
    const QByteArray rest = got.mid(sent.size());
    if (rest.count(xmodem::SUB) != rest.size())
        return ::testing::AssertionFailure() << "more than padding after the payload";
    if (got.size() % 128 != 0 || rest.size() >= 1024)
        return ::testing::AssertionFailure() << got.size() << " bytes is no whole last block";
    return ::testing::AssertionSuccess();
}

class Lrzsz : public TransferTest {
protected:
    Lrzsz() {
        TConnectionRequest r;
        r.page = 0;
        r.portText = "3";
        r.baudText = "115200";
        r.parityIndex = 0;
        r.dataBitsIndex = 1;
        r.stopBitsIndex = 0;
        r.flowIndex = 0;
        EXPECT_EQ(session.Open(r), TOpenResult::Opened);
        transfer.SendTimes.startMs = 20000;
        transfer.SendTimes.ackMs = 3000;
        transfer.ReceiveTimes.blockMs = 3000;
        transfer.ReceiveTimes.maxRequests = 6;
    }
    // lrzsz behind socat on the far side of the pair: given the pty master
    // itself, lrzsz would set the modes of the program's side (a master's
    // modes are its slave's). socat hands it a socket pair and carries its
    // bytes whole when it exits (from a pty of its own the last ACK was
    // sometimes lost).
    std::unique_ptr<PeerProcess> peer(const QString& program, const QStringList& args) {
        return std::make_unique<PeerProcess>(
            device.masterFd(), theirs(), "socat",
            QStringList{"-b", "65536", "STDIO", "EXEC:" + (QStringList{program} + args).join(' ')});
    }
    // The peer has its time to end (lrzsz may wait at a batch's end for an
    // answer that never comes); then it goes.
    static void settle(PeerProcess& p) {
        if (!p.waitForEnd(5000)) p.kill();
    }

    PtyPair device{3};
};

const Kind Kinds[] = {Kind::XmodemChecksum, Kind::XmodemCrc, Kind::Xmodem1K, Kind::Ymodem};
const int Sizes[] = {0, 1, 127, 128, 129, 1024, 1025, 70001};

} // namespace

TEST_F(Lrzsz, SendsEveryKindAndSize) {
    for (const Kind k : Kinds) {
        for (const int size : Sizes) {
            if (size == 0 && k != Kind::Ymodem) continue; // XMODEM has no empty file
            SCOPED_TRACE(std::string(name(k)) + ", " + std::to_string(size) + " bytes");
            const QString file = QStringLiteral("s%1-%2.bin").arg(int(k)).arg(size);
            const QByteArray data = payload(size);
            write(ours(file), data);
            ASSERT_NO_THROW(transfer.StartSend({protocolOf(k), {ours(file)}, {}}));
            QStringList args;
            if (k == Kind::Ymodem)
                args << "-q";
            else
                args << "-q" << (k == Kind::XmodemChecksum ? QString() : QStringLiteral("-c"))
                     << file;
            args.removeAll(QString());
            auto p = peer(k == Kind::Ymodem ? "rb" : "rx", args);
            ASSERT_TRUE(waitForEnd()) << p->log().constData();
            settle(*p);
            EXPECT_EQ(transfer.Error(), TTransferError::None) << transfer.EndLine().constData();
            EXPECT_TRUE(sameFile(k, data, read(theirs(file)))) << p->log().constData();
            EXPECT_EQ(transfer.Progress().bytesDone, size);
        }
    }
}

TEST_F(Lrzsz, ReceivesEveryKindAndSize) {
    for (const Kind k : Kinds) {
        for (const int size : Sizes) {
            if (size == 0 && k != Kind::Ymodem) continue;
            SCOPED_TRACE(std::string(name(k)) + ", " + std::to_string(size) + " bytes");
            const QString file = QStringLiteral("r%1-%2.bin").arg(int(k)).arg(size);
            const QByteArray data = payload(size);
            write(theirs(file), data);
            transfer.ReceiveTimes.checksumFirst = k == Kind::XmodemChecksum;
            ASSERT_NO_THROW(transfer.StartReceive(
                {k == Kind::Ymodem ? TTransferProtocol::Ymodem : TTransferProtocol::Xmodem, ours(),
                 k == Kind::Ymodem ? QString() : file}));
            QStringList args{"-q"};
            if (k == Kind::Xmodem1K) args << "-k";
            args << file;
            auto p = peer(k == Kind::Ymodem ? "sb" : "sx", args);
            ASSERT_TRUE(waitForEnd());
            settle(*p);
            EXPECT_EQ(transfer.Error(), TTransferError::None) << transfer.EndLine().constData();
            EXPECT_TRUE(sameFile(k, data, read(ours(file)))) << p->log().constData();
            EXPECT_EQ(transfer.StoredFiles(), QStringList{ours(file)});
            EXPECT_FALSE(QFile::exists(ours(file) + ".part"));
        }
    }
}

TEST_F(Lrzsz, SendsABatchAndReceivesOneWithNamesCleaned) {
    write(ours("one.bin"), payload(3000));
    write(ours("two.txt"), "hello\n");
    ASSERT_NO_THROW(
        transfer.StartSend({TTransferProtocol::Ymodem, {ours("one.bin"), ours("two.txt")}, {}}));
    auto rb = peer("rb", {"-q"});
    ASSERT_TRUE(waitForEnd());
    settle(*rb);
    EXPECT_EQ(transfer.Error(), TTransferError::None);
    EXPECT_EQ(read(theirs("one.bin")), payload(3000));
    EXPECT_EQ(read(theirs("two.txt")), "hello\n");
    EXPECT_TRUE(transfer.EndLine().startsWith("Sent one.bin, two.txt by YMODEM: 3006 bytes in "))
        << transfer.EndLine().constData();

    // sb sends the path as given; only its last part is stored. A name
    // taken already is asked about, and kept when the answer is no.
    QDir(theirs()).mkpath("sub");
    write(theirs("sub/three.bin"), "3");
    write(ours("two.txt"), "mine");
    write(theirs("four.bin"), "4");
    QStringList asked;
    transfer.AskReplace = [&](const QString& path) {
        asked << path;
        return false;
    };
    ASSERT_NO_THROW(transfer.StartReceive({TTransferProtocol::Ymodem, ours(), {}}));
    auto sb = peer("sb", {"-q", "sub/three.bin", "two.txt", "four.bin"});
    ASSERT_TRUE(waitForEnd());
    settle(*sb);
    EXPECT_EQ(transfer.Error(), TTransferError::None) << transfer.EndLine().constData();
    EXPECT_EQ(read(ours("three.bin")), "3");
    EXPECT_EQ(read(ours("two.txt")), "mine");
    EXPECT_EQ(read(ours("two (2).txt")), "hello\n");
    EXPECT_EQ(read(ours("four.bin")), "4");
    EXPECT_EQ(asked, QStringList{ours("two.txt")});
}

TEST_F(Lrzsz, APeerKilledMidwayEndsTheTransferAndTheReceivedPartIsKept) {
    transfer.ReceiveTimes.blockMs = 500;
    transfer.ReceiveTimes.maxRetries = 2;
    write(theirs("big.bin"), payload(200000));
    ASSERT_NO_THROW(transfer.StartReceive({TTransferProtocol::Ymodem, ours(), {}}));
    auto sb = peer("sb", {"-q", "big.bin"});
    ASSERT_TRUE(WaitUntil([&] { return transfer.Progress().bytesDone > 0; }));
    sb->kill();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(transfer.Error(), TTransferError::TooManyRetries);
    EXPECT_EQ(transfer.PartFile(), ours("big.bin.part"));
    const QByteArray part = read(ours("big.bin.part"));
    EXPECT_GT(part.size(), 0);
    EXPECT_TRUE(payload(200000).startsWith(part));
    EXPECT_FALSE(QFile::exists(ours("big.bin")));
    EXPECT_TRUE(transfer.EndLine().endsWith("; the part received is kept as " +
                                            ours("big.bin.part").toUtf8()))
        << transfer.EndLine().constData();

    // The same on the sending side: the receiver goes, the blocks are not
    // answered. What the receiver said when it gave up is no one's now.
    device.receiveNow();
    transfer.SendTimes.ackMs = 300;
    transfer.SendTimes.maxRetries = 2;
    write(ours("big2.bin"), payload(200000));
    ASSERT_NO_THROW(transfer.StartSend({TTransferProtocol::Ymodem, {ours("big2.bin")}, {}}));
    auto rb = peer("rb", {"-q"});
    ASSERT_TRUE(WaitUntil([&] { return transfer.Progress().bytesDone > 0; }));
    rb->kill();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(transfer.Error(), TTransferError::TooManyRetries);
}

TEST_F(Lrzsz, NoReceiverAndACancelledSend) {
    transfer.SendTimes.startMs = 300;
    write(ours("a.bin"), "abc");
    ASSERT_NO_THROW(transfer.StartSend({TTransferProtocol::Xmodem, {ours("a.bin")}, {}}));
    ASSERT_TRUE(waitForEnd(5000));
    EXPECT_EQ(transfer.Error(), TTransferError::NoReceiver);
    EXPECT_TRUE(transfer.EndLine().startsWith(
        "Sending a.bin by XMODEM failed: the receiver never started - 0 bytes in "))
        << transfer.EndLine().constData();
    EXPECT_FALSE(transfer.FailureText().isEmpty());

    // Cancel ends the transfer at once; the receiver is sent the cancel
    // sequence (which it may take for a block's bytes when it is reading one).
    transfer.SendTimes.startMs = 20000;
    transfer.SendTimes.ackMs = 3000;
    write(ours("big.bin"), payload(500000));
    ASSERT_NO_THROW(transfer.StartSend({TTransferProtocol::Ymodem, {ours("big.bin")}, {}}));
    auto rb = peer("rb", {"-q"});
    ASSERT_TRUE(WaitUntil([&] { return transfer.Progress().bytesDone > 0; }));
    transfer.Cancel();
    EXPECT_FALSE(transfer.Running());
    EXPECT_EQ(transfer.Error(), TTransferError::Cancelled);
    EXPECT_TRUE(transfer.FailureText().isEmpty()); // the user knows
    EXPECT_TRUE(transfer.EndLine().startsWith("Sending big.bin by YMODEM failed: cancelled - "));
}

TEST_F(Lrzsz, TheLinkLostMidwayIsSaid) {
    write(theirs("big.bin"), payload(300000));
    ASSERT_NO_THROW(transfer.StartReceive({TTransferProtocol::Ymodem, ours(), {}}));
    auto sb = peer("sb", {"-q", "big.bin"});
    ASSERT_TRUE(WaitUntil([&] { return transfer.Progress().bytesDone > 0; }));
    session.Close(); // Disconnect
    EXPECT_FALSE(transfer.Running());
    EXPECT_EQ(transfer.Error(), TTransferError::LinkLost);
    EXPECT_TRUE(transfer.EndLine().contains("failed: the link was lost"));
    EXPECT_EQ(transfer.PartFile(), ours("big.bin.part"));
}

// Over TCP: socat carries lrzsz's bytes between a pty of its own and the link.
TEST_F(TransferTest, OverTcpAsServerAndAsClient) {
    TConnectionRequest server;
    server.page = 1;
    server.client = false;
    server.serverPort = "0";
    ASSERT_EQ(session.Open(server), TOpenResult::Opened);
    const int port = session.ControlSocket()->ListeningPort();
    const QByteArray data = payload(70001);
    write(program.path("theirs/t.bin"), data);
    const int none = ::open("/dev/null", O_RDWR);
    {
        PeerProcess socat(none, program.path("theirs"), "socat",
                          {QStringLiteral("TCP:127.0.0.1:%1").arg(port), "EXEC:sb -q t.bin"});
        ASSERT_TRUE(WaitUntil([&] { return session.ControlSocket()->IsConnected(); }));
        ASSERT_NO_THROW(
            transfer.StartReceive({TTransferProtocol::Ymodem, program.path("ours"), {}}));
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(transfer.Error(), TTransferError::None) << transfer.EndLine().constData();
        EXPECT_EQ(read(program.path("ours/t.bin")), data);
        if (!socat.waitForEnd(5000)) socat.kill();
    }

    // The program as a client of a peer that listens.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 free = probe.serverPort();
    probe.close();
    write(program.path("ours/u.bin"), data);
    PeerProcess socat(none, program.path("theirs"), "socat",
                      {QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(free),
                       "EXEC:rx -q -c u.bin"});
    TConnectionRequest client;
    client.page = 1;
    client.client = true;
    client.clientAddress = "127.0.0.1";
    client.clientPort = QByteArray::number(free);
    ASSERT_TRUE(WaitUntil([&] {
        // socat may not listen yet: the link tries again by itself.
        if (session.ConnectionMode() != cmTCPClient) session.Open(client);
        return session.ControlSocket()->IsConnected();
    }));
    ASSERT_NO_THROW(
        transfer.StartSend({TTransferProtocol::Xmodem1K, {program.path("ours/u.bin")}, {}}));
    ASSERT_TRUE(waitForEnd());
    if (!socat.waitForEnd(5000)) socat.kill();
    EXPECT_EQ(transfer.Error(), TTransferError::None) << transfer.EndLine().constData();
    EXPECT_TRUE(sameFile(Kind::Xmodem1K, data, read(program.path("theirs/u.bin"))));
    ::close(none);
}

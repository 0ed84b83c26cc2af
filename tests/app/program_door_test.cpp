// A second start handed to the program already running from the same
// folder, over its local socket: taken whole, in a folder of the user's own;
// a message that is malformed or too long is dropped and the door stays open.

#include "app/program_door.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/temp_program.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QtEndian>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

class ProgramDoor : public ::testing::Test {
protected:
    ProgramDoor() : saved_(qgetenv("XDG_RUNTIME_DIR")) {
        qputenv("XDG_RUNTIME_DIR", program.runtime().toLocal8Bit());
        door.SetOpenRequested([this](const TOpenRequest& request) { taken.append(request); });
    }
    ~ProgramDoor() override { qputenv("XDG_RUNTIME_DIR", saved_); }

    // A second start, as a program of its own would make it: blocking, so
    // from a thread of its own while this one serves the door.
    bool handOver(const TOpenRequest& request) {
        std::atomic<int> result{-1};
        std::thread start([&] { result = TProgramDoor::HandOver(request) ? 1 : 0; });
        WaitUntil([&] { return result >= 0; });
        start.join();
        return result == 1;
    }

    TempProgramFolder program;
    TProgramDoor door;
    QList<TOpenRequest> taken;

private:
    QByteArray saved_;
};

TEST_F(ProgramDoor, ASecondStartIsHandedToTheFirst) {
    const TOpenRequest request{QStringLiteral("/home/u/w\u00e9rk"),
                               {QStringLiteral("varnolt"), QStringLiteral("--connect"),
                                QStringLiteral("10.0.0.5:23"), QStringLiteral("--log"),
                                QStringLiteral("a b.log")}};
    EXPECT_FALSE(handOver(request)); // nobody runs yet
    ASSERT_TRUE(door.Listen());
    // In the user's own runtime folder, which nobody else may enter.
    EXPECT_TRUE(TProgramDoor::SocketPath().startsWith(program.runtime() + "/varnolt-"));
    EXPECT_TRUE(handOver(request));
    ASSERT_TRUE(WaitUntil([&] { return taken.size() == 1; }));
    EXPECT_EQ(taken[0].workingFolder, request.workingFolder);
    EXPECT_EQ(taken[0].arguments, request.arguments);
}

TEST_F(ProgramDoor, AnotherProgramFolderHasADoorOfItsOwn) {
    const QString here = TProgramDoor::SocketPath();
    TempProgramFolder other;
    EXPECT_NE(TProgramDoor::SocketPath(), here);
}

TEST_F(ProgramDoor, ARuntimeFolderOthersMayWriteIsNotUsed) {
    ASSERT_EQ(::chmod(program.runtime().toLocal8Bit().constData(), 0777), 0);
    const QString path = TProgramDoor::SocketPath();
    EXPECT_FALSE(path.startsWith(program.runtime())) << path.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFileInfo(path).path().toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST_F(ProgramDoor, MalformedMessagesAreDroppedAndTheDoorStaysOpen) {
    ASSERT_TRUE(door.Listen());
    auto send = [](const QByteArray& bytes) {
        QLocalSocket socket;
        socket.connectToServer(TProgramDoor::SocketPath());
        if (!socket.waitForConnected(1000)) return false;
        socket.write(bytes);
        socket.flush();
        // Dropped: the door hangs up without a word.
        WaitUntil([&] { return socket.state() != QLocalSocket::ConnectedState; }, 3000);
        return socket.readAll().isEmpty();
    };
    QByteArray tooLong(4, '\0');
    qToBigEndian(quint32(64 * 1024 + 1), tooLong.data());
    QByteArray notOurs(4, '\0');
    qToBigEndian(quint32(5), notOurs.data());
    EXPECT_TRUE(send(tooLong + QByteArray(100, 'x')));
    EXPECT_TRUE(send(notOurs + "hello"));
    EXPECT_TRUE(taken.isEmpty());

    TOpenRequest decoded;
    EXPECT_FALSE(DecodeOpenRequest(QByteArray("\0\0\0", 3), decoded));
    EXPECT_TRUE(handOver({QStringLiteral("/"), {QStringLiteral("varnolt")}}));
    EXPECT_TRUE(WaitUntil([&] { return taken.size() == 1; }));
}

} // namespace

// A port that someone else holds stays theirs: lock files, other openers,
// flocks; and the lock file of our own while a port is open.
#include "platform/comm/claim.h"
#include "platform/comm/comm.h"
#include "platform/comm/line.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_program.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// For n = 2 the name passed is \\.\COM2. The share mode is 0, and a refusal shows as
// INVALID_HANDLE_VALUE, with its cause in GetLastError and lastCommError.
HANDLE openCom(int n) {
    const QByteArray name = "\\\\.\\COM" + QByteArray::number(n);
    return CreateFileA(name.constData(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
}

// Points the lock folder at a temporary one for each test, with COM2 led to a pty pair. The
// destructor's body runs before the members go, so the lock folder is set back while the temporary
// one still exists.
class Claims : public ::testing::Test {
protected:
    // Only names the folder; SetUp makes it before the test body runs.
    Claims() { comm::setLockFolder(folder.path("locks")); }
    ~Claims() override { comm::setLockFolder(QString()); }
    // Stands here and not in the constructor because a fatal assertion returns from its function,
    // which a constructor does not allow.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder.path("locks"))); }

    QString lockPath() const { return folder.path("locks/") + comm::lockFileName(pty.slavePath()); }
    // Plants a lock file as another program would leave it. Pid 1234 becomes six spaces, the four
    // digits and a line end, 11 bytes in all.
    void writeLock(int pid) const {
        folder.write("locks/" + comm::lockFileName(pty.slavePath()),
                     QByteArray::number(pid).rightJustified(10, ' ') + '\n');
    }
    TempProgramFolder folder;
    PtyPair pty{2};
};

} // namespace

// The folder /dev/ is dropped and a slash below it becomes an underscore, so /dev/pts/7 gives
// pts_7. A link is resolved first, so two names of one device share one lock file.
TEST(LockFileNames, FollowLinksToTheDeviceAndFlattenFoldersBelowDev) {
    EXPECT_EQ(comm::lockFileName("/dev/ttyS0"), "LCK..ttyS0");
    EXPECT_EQ(comm::lockFileName("/dev/pts/7"), "LCK..pts_7");
    TempProgramFolder folder;
    ASSERT_TRUE(QFile::link("/dev/null", folder.path("by-id-link")));
    EXPECT_EQ(comm::lockFileName(folder.path("by-id-link").toLocal8Bit()), "LCK..null");
}

TEST_F(Claims, AnotherProgramThatHasThePortOpenKeepsItAndIsNamed) {
    // The other program's line as it set it: a port we are refused leaves it so.
    comm::LineSettings before;
    // Read before the other process opens the device, so the later comparison covers the whole
    // refused attempt.
    ASSERT_FALSE(comm::readLineSettings(pty.slaveFd(), before).failed());
    const int pid = pty.openElsewhere();
    ASSERT_GT(pid, 0);

    EXPECT_EQ(openCom(2), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    const CommErrorInfo cause = lastCommError();
    // EBUSY here and EWOULDBLOCK in the flock test tell the two refusals apart, though both end in
    // ERROR_ACCESS_DENIED.
    EXPECT_EQ(cause.error, EBUSY);
    EXPECT_EQ(cause.holderPid, pid);
    EXPECT_EQ(cause.holderName, "sleep");
    EXPECT_EQ(cause.device, QString::fromLocal8Bit(pty.slavePath()));
    // A refused open must leave no lock file of ours, or it would keep others off a port we do not
    // hold.
    EXPECT_FALSE(QFile::exists(lockPath()));
    comm::LineSettings after;
    ASSERT_FALSE(comm::readLineSettings(pty.slaveFd(), after).failed());
    EXPECT_TRUE(comm::sameLine(before, after));

    // Once it has let go, the port is ours.
    pty.closeElsewhere();
    const HANDLE port = openCom(2);
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << lastCommError().describe().toStdString();
    CloseHandle(port);
}

TEST_F(Claims, ALockFileOfALiveProcessRefusesAndOneOfADeadProcessIsTakenOver) {
    writeLock(getppid()); // the process that started the tests lives
    EXPECT_EQ(openCom(2), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(lastCommError().holderPid, getppid());
    EXPECT_EQ(lastCommError().holderName, comm::processName(getppid()));
    // The refusal must not leave our own flock on the device either.
    EXPECT_TRUE(pty.isFree());

    const int dead = EndedProcessId();
    ASSERT_GT(dead, 0);
    // Replaces the live process's lock file under the same name, so only the pid in it decides the
    // different outcome.
    writeLock(dead);
    const HANDLE port = openCom(2);
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << lastCommError().describe().toStdString();
    // Ours while open, in the form other programs read: ten columns and a line end.
    EXPECT_EQ(folder.read("locks/" + comm::lockFileName(pty.slavePath())),
              QByteArray::number(getpid()).rightJustified(10, ' ') + '\n');
    CloseHandle(port);
    EXPECT_FALSE(QFile::exists(lockPath()));
}

TEST_F(Claims, AnythingButARegularFileInTheLocksNameRefusesThePortAndIsLeftAlone) {
    // What any local user can put in a world-writable lock folder. A FIFO
    // used to hold the open for good; a link used to be followed.
    const QByteArray lock = QFile::encodeName(lockPath());
    // The link below leads to a lock file of this ended process. If the link were followed, that
    // file would count as stale and the port would open; the refusal shows that the link itself is
    // judged.
    const int dead = EndedProcessId();
    ASSERT_GT(dead, 0);
    folder.write("stale", QByteArray::number(dead).rightJustified(10, ' ') + '\n');
    const struct {
        const char* kind;
        std::function<bool()> make;
    } cases[] = {
        {"a FIFO", [&] { return ::mkfifo(lock.constData(), 0666) == 0; }},
        {"a folder", [&] { return ::mkdir(lock.constData(), 0777) == 0; }},
        {"a symbolic link",
         [&] {
             return ::symlink(QFile::encodeName(folder.path("stale")).constData(),
                              lock.constData()) == 0;
         }},
        {"a socket",
         [&] {
             const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // One byte must remain for the closing zero, which the zeroed address already holds,
             // so memcpy copies the name alone.
             if (size_t(lock.size()) >= sizeof address.sun_path) return false;
             memcpy(address.sun_path, lock.constData(), size_t(lock.size()));
             // Binding creates the socket's file, and closing the descriptor does not remove it,
             // so the name stays taken for the open below.
             const bool bound =
                 ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             ::close(s);
             return bound;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(c.make());
        // lstat looks at the link itself; stat would report the file it leads to.
        struct stat before {};
        ASSERT_EQ(::lstat(lock.constData(), &before), 0);
        EXPECT_EQ(openCom(2), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        EXPECT_EQ(lastCommError().lockFile, lockPath());
        // The kind's text in the table doubles as the expected lockFileKind, so the wording must
        // match exactly.
        EXPECT_EQ(lastCommError().lockFileKind, c.kind);
        EXPECT_EQ(lastCommError().device, QString::fromLocal8Bit(pty.slavePath()));
        EXPECT_TRUE(pty.isFree());
        struct stat after {};
        ASSERT_EQ(::lstat(lock.constData(), &after), 0); // neither taken over nor removed
        // The same inode means the entry was not deleted and made anew; the mode holds the file
        // type as well as the permissions.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // remove takes empty folders as well as files, so one call clears the name for each case.
        ASSERT_EQ(::remove(lock.constData()), 0);
    }
    // With the name free again the same port opens, so the refusals came from what stood there.
    const HANDLE port = openCom(2);
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << lastCommError().describe().toStdString();
    CloseHandle(port);
    EXPECT_FALSE(QFile::exists(lockPath()));
}

TEST_F(Claims, AFolderWithoutRoomForLocksStillOpensThePort) {
    // The parent is missing too, so no lock file can be made there. That must not cost the user
    // the port.
    comm::setLockFolder(folder.path("locks/missing/deeper"));
    const HANDLE port = openCom(2);
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << lastCommError().describe().toStdString();
    EXPECT_FALSE(pty.isFree()); // flock still holds it for us
    CloseHandle(port);
}

TEST_F(Claims, AFlockHolderIsNamed) {
    // The flock belongs to a separate open of the device, so it conflicts with ours even within
    // one process, and the holder named is this test's own pid.
    ASSERT_TRUE(pty.hold()); // this very process, as another program would
    EXPECT_EQ(openCom(2), INVALID_HANDLE_VALUE);
    EXPECT_EQ(lastCommError().error, EWOULDBLOCK);
    EXPECT_EQ(lastCommError().holderPid, getpid());
    EXPECT_FALSE(QFile::exists(lockPath()));
}

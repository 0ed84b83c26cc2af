// The comm calls over pseudo-terminal pairs.
#include "platform/comm/comm.h"
#include "platform/comm/line.h"
#include "tests/support/cpu_time.h"
#include "tests/support/pty_pair.h"
#include "tests/support/serial_wait.h"
#include "tests/support/temp_program.h"

#include "platform/comm/device.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

HANDLE openCom(int n) {
    const QByteArray name = "\\\\.\\COM" + QByteArray::number(n);
    return CreateFileA(name.constData(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
}

DWORD inQueue(HANDLE port) {
    COMSTAT stat{};
    EXPECT_TRUE(ClearCommError(port, nullptr, &stat));
    return stat.cbInQue;
}

DWORD lineErrors(HANDLE port) {
    DWORD errors = 0;
    EXPECT_TRUE(ClearCommError(port, &errors, nullptr));
    return errors;
}

QByteArray readAll(HANDLE port) {
    QByteArray got(int(inQueue(port)) + 16, '\0');
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(port, got.data(), DWORD(got.size()), &n, nullptr));
    got.truncate(n);
    return got;
}

void setTimeouts(HANDLE port) {
    COMMTIMEOUTS t{MAXDWORD, 0, 0, 10, 1000};
    ASSERT_TRUE(SetCommTimeouts(port, &t));
}

class CommTest : public ::testing::Test {
protected:
    void SetUp() override {
        port = openCom(1);
        ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
        setTimeouts(port);
    }
    void TearDown() override {
        if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
    }

    // XON/XOFF flow control on, then an XOFF from the device: once the line
    // has taken it in, our output stops (bytes sent before that are read away).
    void holdByXoff() {
        DCB dcb{};
        dcb.BaudRate = 9600;
        dcb.fOutX = dcb.fInX = 1;
        dcb.ByteSize = 8;
        dcb.XonChar = 17;
        dcb.XoffChar = 19;
        ASSERT_TRUE(SetCommState(port, &dcb));
        pty.send("\x13");
        ASSERT_TRUE(waitWithoutEvents([&] {
            DWORD n = 0;
            WriteFile(port, "p", 1, &n, nullptr);
            return n == 0;
        }));
        pty.receiveNow();
    }

    TempProgramFolder folder;
    PtyPair pty{1};
    HANDLE port = INVALID_HANDLE_VALUE;
};

} // namespace

TEST(CommDevices, NamesLeadToTheirDevicesOrFailAsMissing) {
    TempProgramFolder folder;
    folder.write("plain.txt", "not a tty");
    folder.write("varnolt.ini", "[Ports]\r\nCOM2=" + folder.path("nothing-here").toLocal8Bit() +
                                    "\r\nCOM3=" + folder.path("plain.txt").toLocal8Bit() +
                                    "\r\nCOM4=/dev/null\r\nCOM0=/dev/null\r\nCOM12=/dev/null\r\n");
    // The code for the serial component, and the cause: errno and its text
    // (none where no device was even looked for).
    struct Case {
        const char* name;
        DWORD error;
        int cause;
    } cases[] = {
        {"\\\\.\\COM2", ERROR_FILE_NOT_FOUND, ENOENT}, // mapped to a missing file
        {"\\\\.\\COM3", ERROR_FILE_NOT_FOUND, ENOTTY}, // a regular file is not a tty
        {"\\\\.\\COM4", ERROR_FILE_NOT_FOUND, ENOTTY}, // nor is /dev/null
        {"\\\\.\\COM0", ERROR_FILE_NOT_FOUND, 0},      // outside 1..9, mapping or not
        {"\\\\.\\COM12", ERROR_FILE_NOT_FOUND, 0},     //
        {"\\\\.\\COM", ERROR_FILE_NOT_FOUND, 0},       {"COM1", ERROR_FILE_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(CreateFileA(c.name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr),
                  INVALID_HANDLE_VALUE)
            << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
        const CommErrorInfo cause = lastCommError();
        EXPECT_EQ(cause.code, c.error) << c.name;
        EXPECT_EQ(cause.error, c.cause) << c.name;
        if (c.cause) {
            EXPECT_EQ(cause.text, QString::fromLocal8Bit(strerror(c.cause))) << c.name;
        }
        EXPECT_FALSE(cause.text.isEmpty()) << c.name;
    }
}

TEST(CommDevices, WhoMayUseADeviceIsReadFromItsInode) {
    TempProgramFolder folder;
    folder.write("ttyAMA0", "");
    const QString device = folder.path("ttyAMA0");
    ASSERT_TRUE(QFile::link(device, folder.path("by-id")));
    ASSERT_EQ(chmod(device.toLocal8Bit().constData(), 0640), 0);
    DeviceAccess me = comm::deviceAccess(folder.path("by-id").toLocal8Bit());
    EXPECT_TRUE(me.known);
    EXPECT_EQ(me.mode, 0640u);
    EXPECT_EQ(me.owner, QString::fromLocal8Bit(getpwuid(getuid())->pw_name));
    EXPECT_EQ(me.gid, unsigned(getgid()));
    EXPECT_EQ(me.name, "ttyAMA0"); // the device behind the link
    EXPECT_EQ(me.path, QFileInfo(device).canonicalFilePath());
    EXPECT_FALSE(comm::deviceAccess(folder.path("nothing-here").toLocal8Bit()).known);

    if (geteuid() != 0) GTEST_SKIP() << "owners and a refused open need root to arrange";
    // Ids that no user or group has are named by their numbers.
    ASSERT_EQ(chown(device.toLocal8Bit().constData(), 54321, 54322), 0);
    const DeviceAccess nameless = comm::deviceAccess(device.toLocal8Bit());
    EXPECT_EQ(nameless.owner, "54321");
    EXPECT_EQ(nameless.group, "54322");
    EXPECT_EQ(nameless.gid, 54322u);

    // root:root 0600, opened by a user who may not (a child that gives up
    // root): refused, with who may use it. A character device it must be: a
    // plain file is refused as no device before its permissions count.
    ASSERT_EQ(::unlink(device.toLocal8Bit().constData()), 0);
    if (::mknod(device.toLocal8Bit().constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device node can be made here: " << strerror(errno);
    ASSERT_EQ(chown(device.toLocal8Bit().constData(), 0, 0), 0);
    ASSERT_EQ(chmod(device.toLocal8Bit().constData(), 0600), 0);
    ASSERT_EQ(chmod(folder.root().toLocal8Bit().constData(), 0711), 0);
    ASSERT_EQ(chmod(folder.folder().toLocal8Bit().constData(), 0711), 0);
    const QByteArray path = device.toLocal8Bit();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(10);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
        int fd = -1;
        comm::DeviceLock lock;
        const CommErrorInfo error = comm::openDevice(path, fd, lock);
        int wrong = 0;
        if (error.code != ERROR_ACCESS_DENIED || error.error != EACCES) wrong |= 1;
        if (!error.access.known || error.access.mode != 0600) wrong |= 2;
        if (error.access.owner != "root" || error.access.group != "root") wrong |= 4;
        if (error.access.name != "ttyAMA0" || error.device != QString::fromLocal8Bit(path))
            wrong |= 8;
        _exit(wrong);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1 code, 2 mode, 4 owner, 8 name; 100 no user change";
}

TEST(CommDevices, APortInUseIsRefusedUntilItIsFree) {
    TempProgramFolder folder;
    PtyPair pty(5);
    ASSERT_TRUE(pty.hold());
    EXPECT_EQ(openCom(5), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(lastCommError().error, EWOULDBLOCK); // the other holder's lock
    EXPECT_EQ(lastCommError().text, QString::fromLocal8Bit(strerror(EWOULDBLOCK)));
    pty.release();

    const HANDLE first = openCom(5);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(pty.isFree());
    EXPECT_EQ(openCom(5), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(pty.isFree());
    EXPECT_FALSE(CloseHandle(first));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(CommTest, BytesGoBothWaysAndReadsNeverWait) {
    uint8_t byte = 0x5A;
    DWORD n = 99;
    EXPECT_TRUE(ReadFile(port, &byte, 1, &n, nullptr));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(byte, 0x5A);

    const QByteArray sent("hello\0\xff\r\n", 9);
    pty.send(sent);
    ASSERT_TRUE(waitWithoutEvents([&] { return inQueue(port) == DWORD(sent.size()); }));
    EXPECT_EQ(readAll(port), sent);
    EXPECT_EQ(inQueue(port), 0u);

    DWORD written = 0;
    EXPECT_TRUE(WriteFile(port, "abc\0", 4, &written, nullptr));
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(pty.receive(4), QByteArray("abc\0", 4));
}

TEST_F(CommTest, OverlappedOneByteTransfersEndInTheCall) {
    const HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    pty.send("x");
    ASSERT_TRUE(waitWithoutEvents([&] { return inQueue(port) == 1; }));
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    uint8_t byte = 0;
    EXPECT_TRUE(ReadFile(port, &byte, 1, nullptr, &overlapped));
    DWORD count = 0;
    EXPECT_TRUE(GetOverlappedResult(port, &overlapped, &count, TRUE));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(byte, 'x');
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT); // auto-reset

    overlapped = OVERLAPPED{};
    overlapped.hEvent = event;
    EXPECT_TRUE(WriteFile(port, "y", 1, nullptr, &overlapped));
    EXPECT_TRUE(GetOverlappedResult(port, &overlapped, &count, TRUE));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(pty.receive(1), "y");
    EXPECT_TRUE(CloseHandle(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
}

TEST_F(CommTest, SettingsTheLineTakesAreAppliedAndOthersRefused) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = 14400;
    dcb.fBinary = 1;
    dcb.fOutX = dcb.fInX = 1;
    dcb.ByteSize = 8;
    dcb.XonChar = 17;
    dcb.XoffChar = 19;
    EXPECT_TRUE(SetCommState(port, &dcb)) << GetLastError();
    comm::LineSettings line;
    ASSERT_FALSE(comm::readLineSettings(pty.slaveFd(), line).failed());
    EXPECT_EQ(line.baud, 14400u);
    EXPECT_TRUE(line.xonOut);
    EXPECT_TRUE(line.xonIn);
    EXPECT_EQ(line.parity, 'N');

    // A pty has neither parity nor 7-bit characters: it keeps 8N1 and reports
    // success all the same. The cause tells what it refused and what holds;
    // what it did take (2 stop bits) is in effect.
    struct Refused {
        void (*change)(DCB&);
        const char* text;
    } refusals[] = {
        {[](DCB& d) { d.ByteSize = 7; },
         "refused 7 data bits; in effect 14400 baud, 8 data bits, no parity, 1 stop bit, "
         "XON/XOFF flow control"},
        {[](DCB& d) {
             d.Parity = EVENPARITY;
             d.ByteSize = 7;
             d.StopBits = TWOSTOPBITS;
         },
         "refused 7 data bits, even parity; in effect 14400 baud, 8 data bits, no parity, "
         "2 stop bits, XON/XOFF flow control"},
        {[](DCB& d) { d.Parity = MARKPARITY; },
         "refused mark parity; in effect 14400 baud, 8 data bits, no parity, 1 stop bit, "
         "XON/XOFF flow control"}};
    for (const Refused& r : refusals) {
        DCB refused = dcb;
        r.change(refused);
        EXPECT_FALSE(SetCommState(port, &refused));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(lastCommError().text, r.text);
    }
    // Values no line has.
    for (auto change :
         {+[](DCB& d) { d.BaudRate = 0; }, +[](DCB& d) { d.ByteSize = 9; },
          +[](DCB& d) { d.Parity = 5; }, +[](DCB& d) { d.StopBits = ONE5STOPBITS; }}) {
        DCB invalid = dcb;
        change(invalid);
        EXPECT_FALSE(SetCommState(port, &invalid));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    dcb.BaudRate = 115200;
    EXPECT_TRUE(SetCommState(port, &dcb));
    ASSERT_FALSE(comm::readLineSettings(pty.slaveFd(), line).failed());
    EXPECT_EQ(line.baud, 115200u);
}

TEST_F(CommTest, AWriteHeldByXoffGivesUpAfterItsTimeOutAndCloseDoesNotWait) {
    holdByXoff(); // the line takes the XOFF out of the data

    QElapsedTimer timer;
    timer.start();
    DWORD written = 99;
    EXPECT_TRUE(WriteFile(port, "z", 1, &written, nullptr));
    EXPECT_GE(timer.elapsed(), 1000);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(inQueue(port), 0u); // the XOFF was not data

    pty.send("\x11"); // XON: the line goes on
    EXPECT_TRUE(WriteFile(port, "w", 1, &written, nullptr));
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(pty.receive(1), "w");

    pty.send("\x13");
    ASSERT_TRUE(waitWithoutEvents([&] {
        DWORD n = 0;
        WriteFile(port, "q", 1, &n, nullptr);
        return n == 0;
    }));
    EXPECT_TRUE(CloseHandle(port));
    port = INVALID_HANDLE_VALUE;
    EXPECT_TRUE(pty.isFree());
}

TEST_F(CommTest, CommEventsEndTheWaitOrWaitForTheNextOne) {
    const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(SetCommMask(port, EV_RXCHAR | EV_TXEMPTY));
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    DWORD mask = 99;

    // Nothing yet: the wait goes on in the background.
    EXPECT_FALSE(WaitCommEvent(port, &mask, &overlapped));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_TRUE(CommWaitOutstanding(port));
    DWORD count;
    EXPECT_FALSE(GetOverlappedResult(port, &overlapped, &count, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

    pty.send("a");
    EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetOverlappedResult(port, &overlapped, &count, FALSE));
    EXPECT_EQ(mask, EV_RXCHAR);
    EXPECT_FALSE(CommWaitOutstanding(port));

    // Events that come while no wait is outstanding are kept, and together.
    DWORD written;
    ASSERT_TRUE(WriteFile(port, "b", 1, &written, nullptr)); // a pty's output is sent at once
    pty.send("c");
    ASSERT_TRUE(waitWithoutEvents([&] { return inQueue(port) == 2; }));
    EXPECT_TRUE(WaitCommEvent(port, &mask, &overlapped));
    EXPECT_EQ(mask, EV_RXCHAR | EV_TXEMPTY);

    // Reading the bytes raises nothing; SetCommMask ends a wait with mask 0.
    readAll(port);
    EXPECT_FALSE(WaitCommEvent(port, &mask, &overlapped));
    EXPECT_EQ(WaitForSingleObject(event, 150), WAIT_TIMEOUT);
    ASSERT_TRUE(SetCommMask(port, EV_RXCHAR | EV_TXEMPTY));
    EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetOverlappedResult(port, &overlapped, &count, FALSE));
    EXPECT_EQ(mask, 0u);

    // Closing the event ends the wait; the record is not written any more.
    EXPECT_FALSE(WaitCommEvent(port, &mask, &overlapped));
    EXPECT_TRUE(CloseHandle(event));
    EXPECT_FALSE(CommWaitOutstanding(port));
    mask = 77;
    pty.send("d");
    ASSERT_TRUE(waitWithoutEvents([&] { return inQueue(port) == 1; }));
    EXPECT_EQ(mask, 77u);
    EXPECT_EQ(overlapped.Internal, uintptr_t(0x103));
}

TEST_F(CommTest, AFullQueueHoldsTheSenderBackAndLosesNothing) {
    // Far more than the queue at its largest and the kernel hold together:
    // the queue grows to its limit and stops there, and the sender blocks
    // until the reads make room.
    QByteArray sent(int(CommInQueueLimit) + 400 * 1024, '\0');
    for (int i = 0; i < sent.size(); ++i)
        sent[i] = char(i % 251);
    std::atomic<bool> sending{true};
    std::thread sender([&] {
        pty.send(sent);
        sending = false;
    });

    ASSERT_TRUE(waitWithoutEvents([&] { return inQueue(port) == CommInQueueLimit; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(inQueue(port), CommInQueueLimit);
    EXPECT_TRUE(sending);
    QByteArray got;
    while (got.size() < sent.size()) {
        const QByteArray more = readAll(port);
        if (more.isEmpty()) {
            if (!waitWithoutEvents([&] { return inQueue(port) > 0; })) break;
            continue;
        }
        got += more;
    }
    sender.join();
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);
    EXPECT_EQ(lineErrors(port), 0u);
}

TEST_F(CommTest, PurgeDropsWhatWaitsOnBothSides) {
    pty.send("old bytes");
    ASSERT_TRUE(waitWithoutEvents([&] { return inQueue(port) == 9; }));
    EXPECT_TRUE(PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));
    EXPECT_EQ(inQueue(port), 0u);
    pty.send("new");
    ASSERT_TRUE(waitWithoutEvents([&] { return inQueue(port) == 3; }));
    EXPECT_EQ(readAll(port), "new");
}

TEST_F(CommTest, AnUnpluggedDeviceIsReportedOnceAndWakesNobody) {
    const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    pty.send("last");
    ASSERT_TRUE(waitWithoutEvents([&] { return inQueue(port) == 4; }));
    pty.unplug();

    ASSERT_TRUE(waitWithoutEvents([&] { return lineErrors(port) == CE_IOE; }));
    EXPECT_EQ(lineErrors(port), 0u);
    EXPECT_EQ(readAll(port), "last"); // what came before stays readable
    ASSERT_TRUE(SetCommMask(port, EV_RXCHAR | EV_TXEMPTY));

    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    DWORD mask = 0;
    EXPECT_FALSE(WaitCommEvent(port, &mask, &overlapped));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);

    const double before = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(WaitForSingleObject(event, 500), WAIT_TIMEOUT);
    DWORD written = 99;
    EXPECT_FALSE(WriteFile(port, "x", 1, &written, nullptr)); // fails at once
    EXPECT_EQ(written, 0u);
    EXPECT_LT(timer.elapsed(), 1000);
    // A spinning thread would burn about as much CPU as time passed.
    EXPECT_LT(cpuSeconds() - before, 0.2);
    EXPECT_EQ(inQueue(port), 0u);
    CloseHandle(event);
}

TEST_F(CommTest, TheSendQueueTakesWhatItHasRoomForAndSendsItInOrder) {
    // Far more than the queue holds: the caller hands the rest over as room
    // comes, never waiting in the call.
    QByteArray big(300 * 1024, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i % 253);
    QByteArray got;
    DWORD handed = 0;
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(CommQueueWrite(port, big.constData(), DWORD(big.size()), &handed));
    EXPECT_LT(timer.elapsed(), 100);
    EXPECT_EQ(handed, CommSendQueueLimit);
    ASSERT_TRUE(waitWithoutEvents([&] {
        DWORD queued = 0;
        EXPECT_TRUE(
            CommQueueWrite(port, big.constData() + handed, DWORD(big.size()) - handed, &queued));
        handed += queued;
        got += pty.receiveNow();
        return got.size() == big.size();
    }));
    EXPECT_TRUE(got == big);
    const CommSendLoss loss = CommSendLost(port);
    EXPECT_EQ(loss.stalled + loss.gone, 0u);
}

TEST_F(CommTest, TheSendQueueWaitsAsLongAsTheDeviceTakesBytes) {
    // The device reads a little every 600 ms, less than the time-out of a
    // byte (1010 ms) between reads and far more than it in all: each byte it
    // takes starts the time-out again, and nothing is lost.
    QByteArray sent(26 * 1024, '\0');
    for (int i = 0; i < sent.size(); ++i)
        sent[i] = char(i % 251);
    DWORD queued = 0;
    ASSERT_TRUE(CommQueueWrite(port, sent.constData(), DWORD(sent.size()), &queued));
    ASSERT_EQ(queued, DWORD(sent.size()));
    QElapsedTimer timer;
    timer.start();
    QByteArray got;
    while (got.size() < sent.size() && timer.elapsed() < 20000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        got += pty.receiveAtMost(4096);
    }
    EXPECT_GT(timer.elapsed(), 2000);
    EXPECT_TRUE(got == sent);
    const CommSendLoss loss = CommSendLost(port);
    EXPECT_EQ(loss.stalled + loss.gone, 0u);
}

TEST_F(CommTest, BytesHeldByXoffAreSentOnXonOrAllLostOnceTheTimeOutPasses) {
    holdByXoff();
    DWORD queued = 0;
    COMSTAT stat{};
    ASSERT_TRUE(CommQueueWrite(port, "hello", 5, &queued));
    EXPECT_EQ(queued, 5u);
    ASSERT_TRUE(ClearCommError(port, nullptr, &stat));
    EXPECT_EQ(stat.cbOutQue, 5u); // the queue's bytes are still to send
    std::this_thread::sleep_for(std::chrono::milliseconds(700));

    pty.send("\x11"); // XON
    EXPECT_EQ(pty.receive(5), "hello");
    CommSendLoss loss = CommSendLost(port);
    EXPECT_EQ(loss.stalled + loss.gone, 0u);

    // Held for good: after the time-out everything waiting goes, counted once.
    holdByXoff();
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(CommQueueWrite(port, "abc", 3, &queued));
    ASSERT_TRUE(CommQueueWrite(port, "defg", 4, &queued));
    ASSERT_TRUE(waitWithoutEvents([&] {
        EXPECT_TRUE(ClearCommError(port, nullptr, &stat));
        return stat.cbOutQue == 0;
    }));
    EXPECT_GE(timer.elapsed(), 1010);
    // Nothing goes after the gap until the loss has been told.
    ASSERT_TRUE(CommQueueWrite(port, "h", 1, &queued));
    EXPECT_EQ(queued, 0u);
    loss = CommSendLost(port);
    EXPECT_EQ(loss.stalled, 7u);
    EXPECT_EQ(loss.stallMs, 1010u);
    EXPECT_TRUE(loss.flowControl); // XON/XOFF is on: it held them
    EXPECT_EQ(CommSendLost(port).stalled, 0u);

    // A purge empties the queue without a loss to report; a closed port
    // takes nothing.
    ASSERT_TRUE(CommQueueWrite(port, "gone", 4, &queued));
    ASSERT_TRUE(PurgeComm(port, PURGE_TXABORT | PURGE_TXCLEAR));
    pty.send("\x11");
    EXPECT_EQ(pty.receive(1, 300), "");
    EXPECT_EQ(CommSendLost(port).stalled, 0u);
    EXPECT_TRUE(CloseHandle(port));
    EXPECT_FALSE(CommQueueWrite(port, "x", 1, &queued));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(queued, 0u);
    port = INVALID_HANDLE_VALUE;
}

TEST_F(CommTest, ADeviceThatReadsNothingWithoutFlowControlLosesWhatWaitsAfterTheTimeOut) {
    // The pty's own buffer takes what it can; the rest waits in the queue.
    const QByteArray bytes(200 * 1024, 'x');
    DWORD handed = 0, queued = 0;
    while (
        CommQueueWrite(port, bytes.constData() + handed, DWORD(bytes.size()) - handed, &queued) &&
        queued > 0)
        handed += queued;
    CommSendLoss loss;
    ASSERT_TRUE(waitWithoutEvents([&] {
        loss = CommSendLost(port);
        return loss.stalled > 0;
    }));
    EXPECT_FALSE(loss.flowControl);
    EXPECT_EQ(loss.stallMs, 1010u);
    // Every byte handed over either reached the device or is counted.
    QByteArray got;
    for (QByteArray more; !(more = pty.receive(64 * 1024, 200)).isEmpty();)
        got += more;
    EXPECT_EQ(int64_t(got.size()) + loss.stalled, int64_t(handed));
}

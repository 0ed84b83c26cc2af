// What the user reads when a serial port does not open, for each cause.
#include "session/serial_failure.h"

#include "platform/comm_claim.h"
#include "platform/profile.h"
#include "serial/serial32.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_program.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

CommErrorInfo cause(DWORD code, int error, const char* device) {
    CommErrorInfo info;
    info.code = code;
    info.error = error;
    info.text = QStringLiteral("system text");
    info.device = QString::fromLatin1(device);
    return info;
}

} // namespace

TEST(SerialFailureText, SaysWhyBelowTheLineItAlwaysShowed) {
    CommErrorInfo denied = cause(ERROR_ACCESS_DENIED, EACCES, "/dev/ttyUSB0");
    denied.deviceGroup = QStringLiteral("dialout");
    CommErrorInfo held = cause(ERROR_ACCESS_DENIED, EBUSY, "/dev/ttyACM0");
    held.holderPid = 4321;
    held.holderName = QStringLiteral("minicom");
    const struct {
        CommErrorInfo cause;
        const char* text;
    } cases[] = {
        {denied, "Cannot connect to RS232 port 3\nPermission denied: /dev/ttyUSB0\n"
                 "Join the group dialout (sudo usermod -aG dialout $USER), then log in again."},
        {cause(ERROR_FILE_NOT_FOUND, ENOENT, "/dev/ttyS2"),
         "Cannot connect to RS232 port 3\nNo such device: /dev/ttyS2"},
        {cause(ERROR_FILE_NOT_FOUND, EIO, "/dev/ttyS5"),
         "Cannot connect to RS232 port 3\nNo such device: /dev/ttyS5"},
        {cause(ERROR_FILE_NOT_FOUND, 0, ""), "Cannot connect to RS232 port 3\nNo such device"},
        {cause(ERROR_FILE_NOT_FOUND, ENOTTY, "/dev/null"),
         "Cannot connect to RS232 port 3\nNot a serial device: /dev/null"},
        {held, "Cannot connect to RS232 port 3\nIn use by another program: /dev/ttyACM0\n"
               "Held by minicom (process 4321)."},
        {cause(ERROR_ACCESS_DENIED, EWOULDBLOCK, "/dev/ttyACM0"),
         "Cannot connect to RS232 port 3\nIn use by another program: /dev/ttyACM0"},
        {cause(ERROR_GEN_FAILURE, EINVAL, "/dev/ttyS0"),
         "Cannot connect to RS232 port 3\n/dev/ttyS0: system text (errno 22)"},
        {CommErrorInfo(), "Cannot connect to RS232 port 3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SerialFailureText(3, c.cause), QString::fromLatin1(c.text)) << c.text;
}

TEST(SerialFailureText, WhatIsNoSerialDeviceSaysSoPlainlyAndALongPathFitsTheBox) {
    TempProgramFolder folder;
    PtyPair pty{2}; // COM2; its lock files go into the program folder
    ASSERT_TRUE(QDir().mkpath(folder.path("a folder")));
    const QByteArray socketPath = QFile::encodeName(folder.path("a-socket"));
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const QString lock = comm::lockFolder() + "/" + comm::lockFileName(pty.slavePath());
    ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0666), 0);
    QString longPath = "/dev/serial/by-id";
    while (longPath.size() < 4000)
        longPath += "/usb-" + QString(200, 'a');

    TIniFile settings(folder.iniPath());
    settings.WriteString("Ports", "COM4", QFile::encodeName(folder.path("a folder")));
    settings.WriteString("Ports", "COM5", socketPath);
    settings.WriteString("Ports", "COM6", longPath.toLatin1());
    const QString pts = QString::fromLocal8Bit(pty.slavePath());
    const struct {
        sPorts port;
        QString text;
    } cases[] = {
        {4, "Cannot connect to RS232 port 4\nNot a serial device: " + folder.path("a folder")},
        {5,
         "Cannot connect to RS232 port 5\nNot a serial device: " + QFile::decodeName(socketPath)},
        {2, "Cannot connect to RS232 port 2\nLocked by a lock file that is not a regular file: " +
                pts + "\n" + lock + " is a FIFO."},
    };
    TSerial32 serial(nullptr);
    serial.SetNotifyErrors(neNone);
    for (const auto& c : cases) {
        serial.SetPort(c.port);
        serial.SetActive(true);
        EXPECT_FALSE(serial.Active());
        EXPECT_EQ(SerialFailureText(c.port, serial.ErrorCause()), c.text) << int(c.port);
    }

    // A path of 4,000 characters keeps its two ends and loses its middle.
    serial.SetPort(6);
    serial.SetActive(true);
    const QStringList text = SerialFailureText(6, serial.ErrorCause()).split('\n');
    ASSERT_EQ(text.size(), 2);
    EXPECT_EQ(text[0], "Cannot connect to RS232 port 6");
    EXPECT_LE(text[1].size(), 120);
    EXPECT_TRUE(text[1].startsWith("No such device: /dev/serial/by-id/usb-aaa"));
    EXPECT_TRUE(text[1].endsWith(longPath.right(30)));
    EXPECT_TRUE(text[1].contains(QChar(0x2026)));
    ::close(s);
}

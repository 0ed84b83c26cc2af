// What the user reads when a serial port does not open, for each cause.
#include "session/serial_failure.h"

#include "platform/comm/claim.h"
#include "platform/files/profile.h"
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

// The system text is a fixed marker, so the one expected message that contains it shows where the
// text is used. Nothing is filled in about access rights or a holder; callers add those.
CommErrorInfo cause(DWORD code, int error, const char* device) {
    CommErrorInfo info;
    info.code = code;
    info.error = error;
    info.text = QStringLiteral("system text");
    info.device = QString::fromLatin1(device);
    return info;
}

} // namespace

// A device that the open was refused for want of permission, as its inode
// says: owner:group, mode, and where its links lead.
CommErrorInfo denied(const char* device, const char* owner, const char* group, unsigned gid,
                     unsigned mode, const char* realPath) {
    // EACCES is what sends the text down the permission branch; the same code with EBUSY reads as
    // a port in use.
    CommErrorInfo info = cause(ERROR_ACCESS_DENIED, EACCES, device);
    info.access.known = true;
    info.access.owner = QString::fromLatin1(owner);
    info.access.group = QString::fromLatin1(group);
    info.access.gid = gid;
    info.access.mode = mode;
    info.access.path = QString::fromLatin1(realPath);
    // The last part of the real path, not of the name that was opened: a by-id link leading to
    // /dev/ttyUSB1 gives ttyUSB1, the kernel name a udev rule has to match.
    info.access.name = info.access.path.section('/', -1);
    return info;
}

// A template: the single %1 takes the kernel name, so users wrap it in a QString and call arg.
// $USER stays as it is, for the user's shell to fill in.
const char* const UdevDialout =
    "A udev rule gives it to the group dialout, one line in /etc/udev/rules.d/99-serial.rules:\n"
    "KERNEL==\"%1\", GROUP=\"dialout\", MODE=\"0660\"\n"
    "Then plug it in again (or run sudo udevadm trigger), join the group (sudo usermod -aG "
    "dialout $USER) and log in again.";

// Joining the group is advised when its mode bits hold both read and write and the group is not
// root. 0660 and 0670 both contain 060 and pass; 0640 gives 040 and 0620 gives 020, so these show
// owner and mode instead, with a udev rule where one can help.
TEST(SerialFailureText, AGroupIsSuggestedOnlyWhereItMayReadAndWriteTheDevice) {
    // The texts leave out the opening line with the port number, which the loop puts in front of
    // each.
    const struct {
        CommErrorInfo cause;
        QString text;
    } cases[] = {
        {denied("/dev/ttyUSB0", "root", "dialout", 20, 0660, "/dev/ttyUSB0"),
         "Permission denied: /dev/ttyUSB0\n"
         "Join the group dialout (sudo usermod -aG dialout $USER), then log in again."},
        {denied("/dev/ttyACM0", "root", "uucp", 14, 0670, "/dev/ttyACM0"),
         "Permission denied: /dev/ttyACM0\n"
         "Join the group uucp (sudo usermod -aG uucp $USER), then log in again."},
        // A by-id link: the rule names the device behind it.
        {denied("/dev/serial/by-id/usb-FTDI_A1-if00-port0", "root", "root", 0, 0600,
                "/dev/ttyUSB1"),
         "Permission denied: /dev/serial/by-id/usb-FTDI_A1-if00-port0\n"
         "It belongs to root:root with mode 0600.\n" +
             QString::fromLatin1(UdevDialout).arg("ttyUSB1")},
        // The group may use it, but it is root's own: joining that is no advice.
        {denied("/dev/ttyAMA0", "root", "root", 0, 0660, "/dev/ttyAMA0"),
         "Permission denied: /dev/ttyAMA0\nIt belongs to root:root with mode 0660.\n" +
             QString::fromLatin1(UdevDialout).arg("ttyAMA0")},
        // The group may read but not write, or write but not read.
        {denied("/dev/ttyS0", "root", "dialout", 20, 0640, "/dev/ttyS0"),
         "Permission denied: /dev/ttyS0\nIt belongs to root:dialout with mode 0640.\n" +
             QString::fromLatin1(UdevDialout).arg("ttyS0")},
        {denied("/dev/rfcomm0", "1001", "1002", 1002, 0620, "/dev/rfcomm0"),
         "Permission denied: /dev/rfcomm0\nIt belongs to 1001:1002 with mode 0620.\n" +
             QString::fromLatin1(UdevDialout).arg("rfcomm0")},
        // Another user's pseudo-terminal: not udev's, so no rule.
        {denied("/dev/pts/5", "alice", "tty", 5, 0620, "/dev/pts/5"),
         "Permission denied: /dev/pts/5\nIt belongs to alice:tty with mode 0620."},
        // Nothing known of the inode: nothing guessed.
        {cause(ERROR_ACCESS_DENIED, EPERM, "/dev/ttyUSB0"), "Permission denied: /dev/ttyUSB0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SerialFailureText(2, c.cause), "Cannot connect to RS232 port 2\n" + c.text)
            << c.text.toStdString();
}

// Runs through the other causes. Code and errno decide together: ERROR_ACCESS_DENIED is a matter
// of permission with EACCES but a port in use with EBUSY or EWOULDBLOCK, and ERROR_FILE_NOT_FOUND
// means no serial device with ENOTTY but no device at all with ENOENT or EIO.
TEST(SerialFailureText, SaysWhyBelowTheLineItAlwaysShowed) {
    const CommErrorInfo usb = denied("/dev/ttyUSB0", "root", "dialout", 20, 0660, "/dev/ttyUSB0");
    // The line naming the holder comes from these two fields; the EWOULDBLOCK case leaves them
    // unset and gets no such line.
    CommErrorInfo held = cause(ERROR_ACCESS_DENIED, EBUSY, "/dev/ttyACM0");
    held.holderPid = 4321;
    held.holderName = QStringLiteral("minicom");
    // A pair without a branch of its own falls back to device, system text and errno, as EINVAL
    // does with 22. A cause with nothing in it adds no line at all.
    const struct {
        CommErrorInfo cause;
        const char* text;
    } cases[] = {
        {usb, "Cannot connect to RS232 port 3\nPermission denied: /dev/ttyUSB0\n"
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

// Here the causes come from real failed opens through TSerial32, not from hand-made records, so
// the test also covers how the port fills them in.
TEST(SerialFailureText, WhatIsNoSerialDeviceSaysSoPlainlyAndALongPathFitsTheBox) {
    // Comes first so that it exists when the pty pair is made and is removed after it.
    TempProgramFolder folder;
    PtyPair pty{2}; // COM2; its lock files go into the program folder
    ASSERT_TRUE(QDir().mkpath(folder.path("a folder")));
    const QByteArray socketPath = QFile::encodeName(folder.path("a-socket"));
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that a zero byte remains behind the path; the zeroed struct supplies it.
    // The assertion has to stand before the copy, which would otherwise run past the array.
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    // Binding is enough to create the socket's node in the file system; nothing needs to listen on
    // it.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const QString lock = comm::lockFolder() + "/" + comm::lockFileName(pty.slavePath());
    // Puts a FIFO exactly where the port's lock file would be, under the name the lock code itself
    // computes. It must exist before COM2 is activated, and opening that port has to report it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0666), 0);
    QString longPath = "/dev/serial/by-id";
    // Each round adds 205 characters to the first 17, so the loop ends after 20 rounds with 4,117.
    // Every component stays at 204, so it is the whole path that is too long and no single name.
    while (longPath.size() < 4000)
        longPath += "/usb-" + QString(200, 'a');

    // The entries must be in place before the ports are activated below. COM2 needs none here,
    // since the pty pair stands behind it.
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
    // The errors are read from ErrorCause after each attempt, so the port is told not to notify
    // them.
    serial.SetNotifyErrors(neNone);
    // One object serves all the ports in turn, so each cause must replace the one left by the
    // attempt before it.
    for (const auto& c : cases) {
        serial.SetPort(c.port);
        serial.SetActive(true);
        EXPECT_FALSE(serial.Active());
        EXPECT_EQ(SerialFailureText(c.port, serial.ErrorCause()), c.text) << int(c.port);
    }

    // A path of 4,000 characters keeps its two ends and loses its middle.
    serial.SetPort(6);
    serial.SetActive(true);
    // Splitting at the line break shows that shortening leaves exactly two lines: the usual
    // opening and one for the cause.
    const QStringList text = SerialFailureText(6, serial.ErrorCause()).split('\n');
    ASSERT_EQ(text.size(), 2);
    EXPECT_EQ(text[0], "Cannot connect to RS232 port 6");
    // The limit covers the whole line, including the 16 characters of "No such device: " before
    // the path.
    EXPECT_LE(text[1].size(), 120);
    EXPECT_TRUE(text[1].startsWith("No such device: /dev/serial/by-id/usb-aaa"));
    EXPECT_TRUE(text[1].endsWith(longPath.right(30)));
    // U+2026 is the ellipsis, which marks where the middle was cut out.
    EXPECT_TRUE(text[1].contains(QChar(0x2026)));
    ::close(s);
}

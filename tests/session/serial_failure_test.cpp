// What the user reads when a serial port does not open, for each cause.
#include "session/serial_failure.h"

#include <cerrno>
#include <gtest/gtest.h>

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

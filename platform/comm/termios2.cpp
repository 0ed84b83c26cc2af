// The kernel's termios2 takes any baud rate (BOTHER); its header cannot be
// used beside <termios.h>, hence this file of its own.
#include "platform/comm/line.h"

#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

namespace comm {

CommErrorInfo readLineSettings(int fd, LineSettings& line) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return errnoError(errno, "TCGETS2");
    line.baud = t.c_ospeed;
    switch (t.c_cflag & CSIZE) {
    case CS5:
        line.dataBits = 5;
        break;
    case CS6:
        line.dataBits = 6;
        break;
    case CS7:
        line.dataBits = 7;
        break;
    default:
        line.dataBits = 8;
        break;
    }
    if (!(t.c_cflag & PARENB))
        line.parity = 'N';
    else if (t.c_cflag & CMSPAR)
        line.parity = (t.c_cflag & PARODD) ? 'M' : 'S';
    else
        line.parity = (t.c_cflag & PARODD) ? 'O' : 'E';
    line.twoStopBits = (t.c_cflag & CSTOPB) != 0;
    line.ctsFlow = (t.c_cflag & CRTSCTS) != 0;
    line.xonOut = (t.c_iflag & IXON) != 0;
    line.xonIn = (t.c_iflag & IXOFF) != 0;
    line.xonChar = t.c_cc[VSTART];
    line.xoffChar = t.c_cc[VSTOP];
    return CommErrorInfo();
}

CommErrorInfo applyLineSettings(int fd, const LineSettings& line) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return errnoError(errno, "TCGETS2");
    t.c_cflag &= ~(CBAUD | CIBAUD | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= BOTHER | CLOCAL | CREAD; // input rate follows the output rate
    t.c_ospeed = t.c_ispeed = line.baud;
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= sizes[(line.dataBits >= 5 && line.dataBits <= 8 ? line.dataBits : 8) - 5];
    switch (line.parity) {
    case 'O':
        t.c_cflag |= PARENB | PARODD;
        break;
    case 'E':
        t.c_cflag |= PARENB;
        break;
    case 'M':
        t.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case 'S':
        t.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    if (line.twoStopBits) t.c_cflag |= CSTOPB;
    if (line.ctsFlow) t.c_cflag |= CRTSCTS;
    // Parity is never checked by the line discipline: with INPCK a bad byte
    // would arrive as 0, and the byte itself is wanted. Parity errors are
    // counted by the driver instead.
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    if (line.xonOut) t.c_iflag |= IXON;
    if (line.xonIn) t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = line.xonChar;
    t.c_cc[VSTOP] = line.xoffChar;
    if (ioctl(fd, TCSETS2, &t) != 0) return errnoError(errno, "TCSETS2");
    return CommErrorInfo();
}

CommErrorInfo makeLineRaw(int fd) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return errnoError(errno, "TCGETS2");
    t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL |
                   IUCLC | IXON | IXANY | IXOFF | IMAXBEL);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~CRTSCTS;
    t.c_cflag |= CLOCAL | CREAD;
    // VMIN 1 rather than 0: on a non-blocking descriptor an empty line then
    // gives EAGAIN, and a read of 0 bytes means only that the device hung up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (ioctl(fd, TCSETS2, &t) != 0) return errnoError(errno, "TCSETS2");
    return CommErrorInfo();
}

} // namespace comm

#pragma once
// The line of a tty device: its settings as the kernel keeps them, a DCB
// translated into them, the modem lines, the error counters. A call that can
// fail gives its failure as a CommErrorInfo (failed() false on success).

#include "platform/comm/error.h"
#include "platform/comm/types.h"

namespace comm {

struct LineSettings {
    uint32_t baud = 0;
    uint8_t dataBits = 8; // 5 to 8
    char parity = 'N';    // 'N', 'O', 'E', 'M' (mark) or 'S' (space)
    bool twoStopBits = false;
    bool ctsFlow = false; // CTS holds our output back (the kernel then drives RTS)
    bool xonOut = false;  // XOFF from the device holds our output back
    bool xonIn = false;   // we send XOFF and XON to hold the device back
    uint8_t xonChar = 17;
    uint8_t xoffChar = 19;
};

// These three use the kernel's termios2 (any baud rate); a failure carries
// the errno of the ioctl.
CommErrorInfo readLineSettings(int fd, LineSettings& line);
CommErrorInfo applyLineSettings(int fd, const LineSettings& line);
// Raw line: 8-bit clean, no echo, editing or translation, no flow control,
// receiver on, modem status ignored; a read of an empty line fails with
// EAGAIN at once. Speed and format stay as they were.
CommErrorInfo makeLineRaw(int fd);

// The DCB in the line's terms; ERROR_INVALID_PARAMETER, naming the value,
// for one that no line can have. Fields with no meaning on Linux are left out.
CommErrorInfo lineFromDcb(const DCB& dcb, LineSettings& line);
// True when the device took what was asked (the rate within 3%).
bool sameLine(const LineSettings& asked, const LineSettings& got);
// For the log: "9600 8N1 without flow control",
// "9600 8N1 with CTS and XON/XOFF out (XON 17, XOFF 19)".
QString describeLine(const LineSettings& line);
// What a device did not take, in words a user reads, and what it holds now:
// "refused 7 data bits, even parity; in effect 19200 baud, 8 data bits, no
// parity, 1 stop bit".
QString describeRefusal(const LineSettings& asked, const LineSettings& got);

// DTR and RTS as the DCB asks, where the driver has them. rs485 tells whether
// the driver's RS-485 mode was switched on for RTS_CONTROL_TOGGLE; it is
// updated.
void applyModemLines(int fd, const DCB& dcb, bool& rs485);

// The modem lines coming in, as GetCommModemStatus gives them (MS_CTS_ON,
// MS_DSR_ON, MS_RING_ON, MS_RLSD_ON); fails where the device has none.
CommErrorInfo readModemLines(int fd, DWORD& status);

// One EscapeCommFunction: a modem line raised or lowered, a break begun or
// ended; the ioctl's failure, ERROR_INVALID_PARAMETER for another function.
CommErrorInfo escapeLine(int fd, DWORD func);

struct LineCounts {
    int brk = 0, frame = 0, parity = 0, overrun = 0, bufOverrun = 0;
};
// The driver's error counters; fails with ENOTTY where it keeps none.
CommErrorInfo readLineCounts(int fd, LineCounts& counts);
// For tests: the counters come from source instead of the driver (nullptr:
// the driver again). A pty keeps none; a test plays a UART that counts.
// Set it before the port opens: a port that found no counters reads none.
using LineCountsSource = CommErrorInfo (*)(int fd, LineCounts& counts);
void SetLineCountsSourceForTesting(LineCountsSource source);
// The CE_ flags of the errors counted from before to after.
DWORD errorsBetween(const LineCounts& before, const LineCounts& after, bool countParity);

// Bytes the device has still to send; 0 where it cannot tell.
DWORD outputQueued(int fd);

} // namespace comm

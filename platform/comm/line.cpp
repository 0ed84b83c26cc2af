/*
 * Turns a DCB into checked line settings, compares and describes settings, and drives modem lines,
 * breaks and error counters through ioctls on the caller's descriptor. lineFromDcb comes first;
 * once the settings are on the device and read back, sameLine decides whether they were taken and
 * describeRefusal words the difference with the same 3% rule for the rate. The error counters are
 * running totals, so the caller keeps one reading from readLineCounts and passes it with the next
 * to errorsBetween.
 */
#include "platform/comm/line.h"

#include <QStringList>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <linux/serial.h>
#include <sys/ioctl.h>

namespace comm {

namespace {

CommErrorInfo noLineHas(const QString& what) {
    return ownError(ERROR_INVALID_PARAMETER, QStringLiteral("no line has ") + what);
}

} // namespace

// Fills line field by field and returns at the first value refused, so after a failure line may
// hold part of the new settings and must not be applied.
CommErrorInfo lineFromDcb(const DCB& dcb, LineSettings& line) {
    if (dcb.BaudRate == 0) return noLineHas(QStringLiteral("the rate 0"));
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8)
        return noLineHas(QStringLiteral("%1 data bits").arg(dcb.ByteSize));
    static const char parities[] = {'N', 'O', 'E', 'M', 'S'};
    // Checked before the lookup, as Parity indexes the five letters: 0 gives 'N', 2 gives 'E', and
    // 5 would read past the end.
    if (dcb.Parity > SPACEPARITY) return noLineHas(QStringLiteral("parity %1").arg(dcb.Parity));
    line.baud = dcb.BaudRate;
    line.dataBits = dcb.ByteSize;
    line.parity = parities[dcb.Parity];
    switch (dcb.StopBits) {
    case ONESTOPBIT:
        line.twoStopBits = false;
        break;
    case TWOSTOPBITS:
        line.twoStopBits = true;
        break;
    // The second stop bit of a 5-bit character is one and a half bits long.
    case ONE5STOPBITS:
        // Both lengths share the flag twoStopBits, so 1.5 with 8 data bits would silently become 2
        // stop bits if let through.
        if (dcb.ByteSize != 5)
            return noLineHas(QStringLiteral("1.5 stop bits with %1 data bits").arg(dcb.ByteSize));
        line.twoStopBits = true;
        break;
    default:
        return noLineHas(QStringLiteral("stop bits %1").arg(dcb.StopBits));
    }
    line.ctsFlow = dcb.fOutxCtsFlow;
    line.xonOut = dcb.fOutX;
    line.xonIn = dcb.fInX;
    line.xonChar = uint8_t(dcb.XonChar);
    line.xoffChar = uint8_t(dcb.XoffChar);
    // Equal characters could not tell stop from go. Without XON/XOFF they are not compared, so a
    // DCB with both 0 passes.
    if ((line.xonOut || line.xonIn) && line.xonChar == line.xoffChar)
        return noLineHas(QStringLiteral("XON and XOFF both %1").arg(line.xonChar));
    return CommErrorInfo();
}

bool sameLine(const LineSettings& asked, const LineSettings& got) {
    const long long difference = std::llabs((long long)got.baud - (long long)asked.baud);
    // The 3% limit in whole numbers, 64 bits wide so that the products can't overflow: with 9600
    // asked the bound is 28800, so a difference of 288 passes and 289 does not.
    return difference * 100 <= (long long)asked.baud * 3 && got.dataBits == asked.dataBits &&
           got.parity == asked.parity && got.twoStopBits == asked.twoStopBits &&
           got.ctsFlow == asked.ctsFlow && got.xonOut == asked.xonOut && got.xonIn == asked.xonIn &&
           got.xonChar == asked.xonChar && got.xoffChar == asked.xoffChar;
}

QString describeLine(const LineSettings& line) {
    QString text = QStringLiteral("%1 %2%3%4")
                       .arg(line.baud)
                       .arg(line.dataBits)
                       .arg(QChar::fromLatin1(line.parity))
                       .arg(line.twoStopBits ? 2 : 1);
    QStringList flow;
    if (line.ctsFlow) flow << QStringLiteral("CTS");
    if (line.xonOut) flow << QStringLiteral("XON/XOFF out");
    if (line.xonIn) flow << QStringLiteral("XON/XOFF in");
    if (flow.isEmpty()) return text + QStringLiteral(" without flow control");
    text += QStringLiteral(" with ") + flow.join(QStringLiteral(" and "));
    if (line.xonOut || line.xonIn)
        text += QStringLiteral(" (XON %1, XOFF %2)").arg(line.xonChar).arg(line.xoffChar);
    return text;
}

namespace {

QString parityWords(char parity) {
    switch (parity) {
    case 'O':
        return QStringLiteral("odd parity");
    case 'E':
        return QStringLiteral("even parity");
    case 'M':
        return QStringLiteral("mark parity");
    case 'S':
        return QStringLiteral("space parity");
    default:
        return QStringLiteral("no parity");
    }
}

QString stopWords(bool two) {
    return two ? QStringLiteral("2 stop bits") : QStringLiteral("1 stop bit");
}

QStringList flowWords(bool cts, bool xon) {
    QStringList words;
    if (cts) words << QStringLiteral("RTS/CTS flow control");
    if (xon) words << QStringLiteral("XON/XOFF flow control");
    return words;
}

} // namespace

QString describeRefusal(const LineSettings& asked, const LineSettings& got) {
    QStringList refused;
    const long long difference = std::llabs((long long)got.baud - (long long)asked.baud);
    // A rate is listed only beyond the 3% that sameLine allows: 115200 asked and 9600 held lists
    // 115200 baud, while 9600 asked and 9615 held lists nothing.
    if (difference * 100 > (long long)asked.baud * 3)
        refused << QStringLiteral("%1 baud").arg(asked.baud);
    if (got.dataBits != asked.dataBits)
        refused << QStringLiteral("%1 data bits").arg(asked.dataBits);
    if (got.parity != asked.parity) refused << parityWords(asked.parity);
    if (got.twoStopBits != asked.twoStopBits) refused << stopWords(asked.twoStopBits);
    const bool askedXon = asked.xonOut || asked.xonIn, gotXon = got.xonOut || got.xonIn;
    // Both directions and both characters count as one XON/XOFF request: with out and in asked but
    // only out held, it is named as refused, and again in effect below because one direction
    // works.
    refused << flowWords(asked.ctsFlow && !got.ctsFlow,
                         askedXon &&
                             (asked.xonOut != got.xonOut || asked.xonIn != got.xonIn ||
                              asked.xonChar != got.xonChar || asked.xoffChar != got.xoffChar));
    if ((got.ctsFlow && !asked.ctsFlow) || (gotXon && !askedXon))
        refused << QStringLiteral("no flow control");
    QStringList effect{QStringLiteral("%1 baud").arg(got.baud),
                       QStringLiteral("%1 data bits").arg(got.dataBits), parityWords(got.parity),
                       stopWords(got.twoStopBits)};
    effect << flowWords(got.ctsFlow, gotXon);
    return QStringLiteral("refused %1; in effect %2")
        .arg(refused.join(QStringLiteral(", ")), effect.join(QStringLiteral(", ")));
}

namespace {

// Errors are ignored: a pty has no modem lines and a plain UART no RS-485.
void setModemLine(int fd, int line, bool raised) {
    ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &line);
}

bool setRs485(int fd, bool on) {
    struct serial_rs485 rs485 {};
    if (on) rs485.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    // With on false the flags stay 0, which switches the mode off. The result is false when the
    // driver refuses, as one without RS-485 does.
    return ioctl(fd, TIOCSRS485, &rs485) == 0;
}

} // namespace

void applyModemLines(int fd, const DCB& dcb, bool& rs485) {
    // DTR: there is no DSR handshake on Linux; its mode keeps DTR raised, as
    // "enable" does, so the device sees us ready.
    setModemLine(fd, TIOCM_DTR, dcb.fDtrControl != DTR_CONTROL_DISABLE);

    // RTS raised only while sending is the driver's RS-485 mode, where it has
    // one. Without it RTS stays with the CTS handshake (the kernel raises it
    // while we can receive) or, with no handshake, raised.
    const bool toggle = dcb.fRtsControl == RTS_CONTROL_TOGGLE;
    // If the driver refuses, rs485 stays false: RTS is then handled below as without the mode, and
    // the next DCB that asks for toggle tries again.
    if (toggle && !rs485)
        rs485 = setRs485(fd, true);
    else if (!toggle && rs485) {
        // Switched off before RTS is set by hand below, since in that mode the driver moves the
        // line itself.
        setRs485(fd, false);
        rs485 = false;
    }
    if (rs485 || dcb.fOutxCtsFlow) return; // the driver or the kernel drives RTS
    setModemLine(fd, TIOCM_RTS, dcb.fRtsControl != RTS_CONTROL_DISABLE);
}

CommErrorInfo escapeLine(int fd, DWORD func) {
    int line = 0;
    unsigned long request = 0;
    switch (func) {
    case SETDTR:
    case CLRDTR:
        line = TIOCM_DTR;
        request = func == SETDTR ? TIOCMBIS : TIOCMBIC;
        break;
    case SETRTS:
    case CLRRTS:
        line = TIOCM_RTS;
        request = func == SETRTS ? TIOCMBIS : TIOCMBIC;
        break;
    case SETBREAK:
        if (ioctl(fd, TIOCSBRK) != 0) return errnoError(errno, "TIOCSBRK");
        return CommErrorInfo();
    case CLRBREAK:
        if (ioctl(fd, TIOCCBRK) != 0) return errnoError(errno, "TIOCCBRK");
        return CommErrorInfo();
    default:
        return ownError(ERROR_INVALID_PARAMETER);
    }
    if (ioctl(fd, request, &line) != 0) return errnoError(errno, "TIOCMBIS/TIOCMBIC");
    return CommErrorInfo();
}

CommErrorInfo readModemLines(int fd, DWORD& status) {
    int lines = 0;
    if (ioctl(fd, TIOCMGET, &lines) != 0) return errnoError(errno, "TIOCMGET");
    // Written only after the ioctl succeeded, so a failure leaves status as it was. RLSD is the
    // carrier line: CTS and carrier up give MS_CTS_ON | MS_RLSD_ON.
    status = (lines & TIOCM_CTS ? MS_CTS_ON : 0) | (lines & TIOCM_DSR ? MS_DSR_ON : 0) |
             (lines & TIOCM_RI ? MS_RING_ON : 0) | (lines & TIOCM_CD ? MS_RLSD_ON : 0);
    return CommErrorInfo();
}

namespace {
std::atomic<LineCountsSource> countsSource{nullptr};
}

void SetLineCountsSourceForTesting(LineCountsSource source) {
    countsSource.store(source);
}

CommErrorInfo readLineCounts(int fd, LineCounts& counts) {
    // Loaded once, so the pointer tested is the one called even if another thread swaps it
    // meanwhile.
    if (const LineCountsSource source = countsSource.load()) return source(fd, counts);
    struct serial_icounter_struct icount {};
    if (ioctl(fd, TIOCGICOUNT, &icount) != 0) return errnoError(errno, "TIOCGICOUNT");
    counts.brk = icount.brk;
    counts.frame = icount.frame;
    counts.parity = icount.parity;
    counts.overrun = icount.overrun;
    counts.bufOverrun = icount.buf_overrun;
    return CommErrorInfo();
}

DWORD errorsBetween(const LineCounts& before, const LineCounts& after, bool countParity) {
    DWORD errors = 0;
    // Compared with != rather than >, so a total that wrapped round still shows. A flag says that
    // errors came, not how many: frame going from 4 to 7 just sets CE_FRAME.
    if (after.brk != before.brk) errors |= CE_BREAK;
    if (after.frame != before.frame) errors |= CE_FRAME;
    if (countParity && after.parity != before.parity) errors |= CE_RXPARITY;
    if (after.overrun != before.overrun) errors |= CE_OVERRUN;
    if (after.bufOverrun != before.bufOverrun) errors |= CE_RXOVER;
    return errors;
}

DWORD outputQueued(int fd) {
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return DWORD(queued);
}

} // namespace comm

// Packs the bit-fields by explicit shifts, so the result does not depend on how the compiler lays
// them out. fDtrControl and fRtsControl take two bits each, hence the steps from 4 to 6 and from
// 12 to 14. With fBinary, fDtrControl and fRtsControl at 1 and the rest 0 the result is 1 | 0x10 |
// 0x1000 = 0x1011.
DWORD DcbFlags(const DCB& dcb) {
    return DWORD(dcb.fBinary) | DWORD(dcb.fParity) << 1 | DWORD(dcb.fOutxCtsFlow) << 2 |
           DWORD(dcb.fOutxDsrFlow) << 3 | DWORD(dcb.fDtrControl) << 4 |
           DWORD(dcb.fDsrSensitivity) << 6 | DWORD(dcb.fTXContinueOnXoff) << 7 |
           DWORD(dcb.fOutX) << 8 | DWORD(dcb.fInX) << 9 | DWORD(dcb.fErrorChar) << 10 |
           DWORD(dcb.fNull) << 11 | DWORD(dcb.fRtsControl) << 12 | DWORD(dcb.fAbortOnError) << 14;
}

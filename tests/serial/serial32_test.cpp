// TSerial32: settings, reopen rules, bytes both ways, errors and their report.
#include "tests/serial/serial32_fixture.h"

#include "platform/comm/line.h"
#include "platform/files/profile.h"
#include "tests/support/log_capture.h"

#include <QElapsedTimer>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// Drives one serial component against a pty pair and checks both ends: what the component reports,
// and what the kernel and the far side of the pty saw. Most tests set properties first, open the
// port, then send or receive through the pty and compare counts, codes and control block. Opening
// may start an event thread, so tests that set a data handler wait until it is listening before
// they go on. Failures are produced on purpose, by a held pty, missing devices, refused settings
// or stopped output, and then looked for in the error code, its cause, the event, the dialog and
// the log.
TEST_F(SerialTest, StartsClosedWithTheDefaults) {
    EXPECT_EQ(serial.Port(), 1);
    EXPECT_EQ(serial.Baud(), 9600);
    EXPECT_EQ(serial.Parity(), paNone);
    EXPECT_EQ(serial.DataBits(), d8bit);
    EXPECT_EQ(serial.StopBits(), st1bit);
    EXPECT_FALSE(serial.Active());
    EXPECT_EQ(serial.RxQueueSize(), 1024);
    EXPECT_EQ(serial.TxQueueSize(), 1024);
    EXPECT_EQ(serial.FlowMode(), fcNone);
    EXPECT_TRUE(serial.CheckParity());
    EXPECT_EQ(serial.NotifyErrors(), neDialog);
    EXPECT_EQ(serial.ErrorCode(), 0u);
    EXPECT_EQ(serial.ComHandle(), nullptr);
    // Six sizes that add up to 6 mean one byte each, as no type is smaller than that. A wider enum
    // or port type breaks this sum.
    EXPECT_EQ(sizeof(eParity) + sizeof(eDataBits) + sizeof(eStopBits) + sizeof(eFlowControl) +
                  sizeof(eNotifyErr) + sizeof(sPorts),
              6u);
}

// The rows run in order on one closed component, so each refused rate must leave the rate of the
// row before it. After 921600, both 0 and -9600 return -1 and Baud() stays 921600; INT32_MIN
// likewise leaves INT32_MAX.
TEST_F(SerialTest, AnyRateFromOneBaudUpIsTakenAndNoneBelow) {
    struct Case {
        int32_t rate;
        int32_t result;
        int32_t baudAfter;
    } cases[] = {
        {110, 0, 110},
        {56700, 0, 56700},
        {921600, 0, 921600},
        {0, -1, 921600},
        {-9600, -1, 921600},
        {1, 0, 1},
        {14400, 0, 14400},
        {115201, 0, 115201},
        {INT32_MAX, 0, INT32_MAX},
        {INT32_MIN, -1, INT32_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(serial.SetBaudRate(c.rate), c.result) << c.rate;
        EXPECT_EQ(serial.Baud(), c.baudAfter) << c.rate;
    }
    // Setting a rate on a closed port must not open it.
    EXPECT_FALSE(serial.Active());
}

TEST_F(SerialTest, TheLineRunsAtTheRateSetHighAndOddOnesIncluded) {
    // A pty keeps any rate it is given, as a UART driver keeps one it can
    // make: the kernel's record, read from the device's end, is the proof.
    int errors = 0;
    // With neEvent a refused setting calls the handler instead of showing a box, so the counter
    // catches a refusal at any rate in the loop. The handler is set before the open so that errors
    // of the open itself count too.
    serial.SetNotifyErrors(neEvent);
    serial.SetOnError([&](QObject*) { ++errors; });
    openAndWaitReady();
    ASSERT_EQ(pty.lineRate(), 9600u);
    for (int32_t rate : {110, 300, 14400, 56700, 57600, 115200, 230400, 250000, 460800, 921600,
                         1000000, 1500000, 2000000, 3000000, 4000000, 12345, 31250, 1, 10000000}) {
        SCOPED_TRACE(rate);
        // The port is open here, so each rate goes to the device at once. The component's control
        // block and the kernel's record are then compared separately, since the first could be
        // right while the second was never changed.
        ASSERT_EQ(serial.SetBaudRate(rate), 0);
        EXPECT_TRUE(serial.Active());
        EXPECT_EQ(serial.PortDcb().BaudRate, DWORD(rate));
        EXPECT_EQ(pty.lineRate(), uint32_t(rate));
    }
    EXPECT_EQ(errors, 0); // taken, all of them: nothing refused
    // Set while closed, applied at the next open.
    serial.SetActive(false);
    // No device is there to take the rate now; the component has to remember it and hand it over
    // in the open below.
    serial.SetBaudRate(921600);
    openAndWaitReady();
    EXPECT_EQ(pty.lineRate(), 921600u);
}

TEST_F(SerialTest, TheControlBlockFollowsTheSettings) {
    serial.SetNotifyErrors(neNone); // a pty refuses parity and 7 bits
    openAndWaitReady();
    const DCB& dcb = serial.PortDcb();
    EXPECT_EQ(dcb.DCBlength, 28u);
    EXPECT_EQ(dcb.BaudRate, 9600u);
    // In the flag word of a DCB, bit 0 is fBinary and bit 1 is fParity, so 0x0003 is binary mode
    // with the parity check that is on by default.
    EXPECT_EQ(DcbFlags(dcb), 0x0003u);
    // Both limits are a third of a queue size in whole numbers: 1024 / 3 = 341. The checks near
    // the end of this test show which queue each one follows.
    EXPECT_EQ(dcb.XonLim, 341);
    EXPECT_EQ(dcb.XoffLim, 341);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, 0);
    EXPECT_EQ(dcb.StopBits, 0);
    // 17 and 19 are the ASCII codes DC1 and DC3, used as XON and XOFF; 63 is the question mark.
    EXPECT_EQ(dcb.XonChar, 17);
    EXPECT_EQ(dcb.XoffChar, 19);
    EXPECT_EQ(dcb.ErrorChar, 63);
    EXPECT_EQ(dcb.EofChar, 0);
    EXPECT_EQ(dcb.EvtChar, 0);

    // Expected flag words by mode. Parity checking adds 0x0002 to each. RTS/CTS adds fOutxCtsFlow
    // (0x0004) and RTS toggle (0x3000), giving 0x3005. DTR/DSR adds fOutxDsrFlow (0x0008), DTR
    // handshake (0x0020) and fDsrSensitivity (0x0040), giving 0x0069. XON/XOFF adds fOutX and fInX
    // (0x0300), giving 0x0301.
    struct Flow {
        eFlowControl mode;
        bool checkParity;
        DWORD flags;
    } flows[] = {
        {fcNone, false, 0x0001},    {fcNone, true, 0x0003},     {fcRTS_CTS, false, 0x3005},
        {fcRTS_CTS, true, 0x3007},  {fcDTR_DSR, false, 0x0069}, {fcDTR_DSR, true, 0x006B},
        {fcXON_XOF, false, 0x0301}, {fcXON_XOF, true, 0x0303},
    };
    for (const Flow& f : flows) {
        serial.SetFlowMode(f.mode);
        serial.SetCheckParity(f.checkParity);
        EXPECT_EQ(DcbFlags(serial.PortDcb()), f.flags) << int(f.mode) << f.checkParity;
        // A change of settings on an open port closes and reopens it, so it has to be open again
        // when the setter returns.
        EXPECT_TRUE(serial.Active());
    }

    // Indexed by the eParity value, so the enum must keep the order none, odd, even, mark, space.
    // The loop ends on paNone, which leaves parity off for the checks that follow.
    const BYTE parities[] = {NOPARITY, ODDPARITY, EVENPARITY, MARKPARITY, SPACEPARITY};
    for (eParity p : {PaOdd, paEven, paMark, paSpace, paNone}) {
        serial.SetParity(p);
        EXPECT_EQ(serial.PortDcb().Parity, parities[p]);
    }
    serial.SetDataBits(d7bit);
    EXPECT_EQ(serial.PortDcb().ByteSize, 7);
    serial.SetStopBits(st2bit);
    EXPECT_EQ(serial.PortDcb().StopBits, TWOSTOPBITS);
    serial.SetRxQueueSize(1000);
    serial.SetTxQueueSize(3000);
    // Two different queue sizes tell the limits apart: XonLim comes from the receive queue, 1000 /
    // 3 = 333, and XoffLim from the transmit queue, 3000 / 3 = 1000.
    EXPECT_EQ(serial.PortDcb().XonLim, 333);
    EXPECT_EQ(serial.PortDcb().XoffLim, 1000);
    serial.SetBaudRate(14400);
    EXPECT_EQ(serial.PortDcb().BaudRate, 14400u);
    EXPECT_TRUE(boxes.requests().isEmpty());
}

TEST_F(SerialTest, ChangedSettingsReopenAnOpenPortAndEqualOnesDoNot) {
    serial.SetOnRxData([](QObject*) {});
    openAndWaitReady();
    HANDLE handle = serial.ComHandle();
    // Compares the handle with the one seen at the last call and then remembers the new one, so
    // each call reports reopens since the call before. Several setters may run before one call, as
    // below, where a single reopen among them would show.
    const auto reopened = [&] {
        const bool changed = serial.ComHandle() != handle;
        handle = serial.ComHandle();
        return changed;
    };
    serial.SetParity(paNone);
    EXPECT_FALSE(reopened());
    serial.SetDataBits(d8bit);
    serial.SetStopBits(st1bit);
    serial.SetFlowMode(fcNone);
    serial.SetCheckParity(true);
    serial.SetPort(1);
    EXPECT_EQ(serial.SetBaudRate(9600), 0);
    EXPECT_FALSE(reopened());
    // A refused rate is no change, so the port must not be closed and opened for it.
    EXPECT_EQ(serial.SetBaudRate(0), -1);
    EXPECT_FALSE(reopened());

    // The queue sizes are the exception to the rule for equal values: 1024 is already in effect,
    // yet setting it reopens the port. Code that sets them on an open port therefore loses the
    // bytes waiting there.
    serial.SetRxQueueSize(1024);
    EXPECT_TRUE(reopened());
    serial.SetTxQueueSize(1024);
    EXPECT_TRUE(reopened());
    serial.SetFlowMode(fcXON_XOF);
    EXPECT_TRUE(reopened());
    serial.SetCheckParity(false);
    EXPECT_TRUE(reopened());
    EXPECT_EQ(serial.SetBaudRate(19200), 0);
    EXPECT_TRUE(reopened());
    EXPECT_TRUE(serial.Active());

    // SetActive(true) on an open port: queues discarded, a new event thread.
    pty.send("stale");
    ASSERT_TRUE(waitWithEvents([&] { return serial.RxWaiting() == 5; }));
    // Keeps a reference to the old event thread, so that it can still be asked about after the
    // component has let go of it. When SetActive returns, that thread must already have finished
    // and another one must be running.
    const TThreadRef<TEventThread> before = serial.EventThread();
    serial.SetActive(true);
    EXPECT_TRUE(reopened());
    EXPECT_EQ(serial.RxWaiting(), 0);
    ASSERT_TRUE(serial.EventThread());
    EXPECT_FALSE(serial.EventThread().SameThread(before));
    EXPECT_TRUE(before.Finished());

    serial.SetActive(false);
    EXPECT_FALSE(serial.Active());
    EXPECT_EQ(serial.ComHandle(), nullptr);
    EXPECT_FALSE(serial.EventThread());
    serial.SetParity(paEven); // a closed port stays closed
    serial.SetRxQueueSize(2048);
    EXPECT_FALSE(serial.Active());
    // Two setters have run since the close. If either had opened the port again, the pty would not
    // be free.
    EXPECT_TRUE(pty.isFree());
}

TEST_F(SerialTest, BytesGoBothWays) {
    openAndWaitReady();
    // The length is given because the text holds a zero byte, where a plain C string would end.
    // The zero and 0xFE show that neither is treated as an end or a special character.
    const QByteArray sent("hi\0\xfe", 4);
    pty.send(sent);
    ASSERT_TRUE(waitWithEvents([&] { return serial.RxWaiting() == 4; }));
    QByteArray got;
    for (int i = 0; i < 4; ++i) {
        uint8_t byte = 0;
        EXPECT_TRUE(serial.ReadByte(byte));
        got.append(char(byte));
    }
    EXPECT_EQ(got, sent);
    EXPECT_EQ(serial.RxWaiting(), 0);

    for (char c : QByteArray("ok\r\n"))
        serial.WriteByte(uint8_t(c));
    // The carriage return and line feed must arrive as sent, which shows that the terminal layer
    // does no newline translation on output.
    EXPECT_EQ(pty.receive(4), "ok\r\n");
    EXPECT_EQ(serial.TxWaiting(), 0);
    EXPECT_EQ(serial.ErrorCode(), 0u);
}

TEST_F(SerialTest, ReadsTakeEveryByteOnceAndInOrderAcrossBlocks) {
    // Several blocks' worth, read in two runs with more arriving in between:
    // what the component has taken from the port but not handed out still
    // counts as waiting.
    openAndWaitReady();
    // Three blocks and 1000 bytes more, so the reads have to cross several block borders. The 5000
    // bytes kept back are sent later, while half of the first run is still unread.
    const int first = int(TSerial32::RxBlockSize) * 3 + 1000;
    QByteArray sent(first + 5000, '\0');
    for (int i = 0; i < sent.size(); ++i)
        sent[i] = char(i % 251);
    pty.send(sent.left(first));
    ASSERT_TRUE(waitWithEvents([&] { return serial.RxWaiting() == first; }));
    QByteArray got;
    const auto readBytes = [&](int n) {
        for (int i = 0; i < n; ++i) {
            uint8_t byte = 0;
            // A failed ASSERT leaves just this lambda, not the test, so the comparisons after the
            // call still run. The byte's index is printed to show where the stream broke off.
            ASSERT_TRUE(serial.ReadByte(byte)) << "byte " << got.size();
            got.append(char(byte));
        }
    };
    readBytes(first / 2);
    EXPECT_EQ(serial.RxWaiting(), first - first / 2);
    pty.send(sent.mid(first));
    ASSERT_TRUE(waitWithEvents([&] { return serial.RxWaiting() == sent.size() - first / 2; }));
    readBytes(sent.size() - first / 2);
    EXPECT_TRUE(got == sent);
    EXPECT_EQ(serial.RxWaiting(), 0);
    // A value that no read has put there: if it is still 0xA5 afterwards, the failed read did not
    // touch its argument.
    uint8_t value = 0xA5;
    EXPECT_FALSE(serial.ReadByte(value));
    EXPECT_EQ(value, 0xA5);
    EXPECT_EQ(serial.ErrorCode(), 0u);
}

TEST_F(SerialTest, AReopenDropsTheBytesTakenButNotYetRead) {
    openAndWaitReady();
    pty.send("abc");
    ASSERT_TRUE(waitWithEvents([&] { return serial.RxWaiting() == 3; }));
    uint8_t byte = 0;
    ASSERT_TRUE(serial.ReadByte(byte));
    EXPECT_EQ(byte, 'a');
    // One byte has been handed out, and the two that remain count as waiting whether they are
    // still in the port or already taken by the component.
    EXPECT_EQ(serial.RxWaiting(), 2);

    serial.SetActive(true); // closed (queues purged) and opened again
    ASSERT_TRUE(serial.Active());
    EXPECT_EQ(serial.RxWaiting(), 0);
    byte = 0;
    EXPECT_FALSE(serial.ReadByte(byte));
    EXPECT_EQ(byte, 0);
    // Proves that the new open receives, and that its first byte is the new one, not the "b" left
    // over from before.
    pty.send("d");
    ASSERT_TRUE(waitWithEvents([&] { return serial.RxWaiting() == 1; }));
    ASSERT_TRUE(serial.ReadByte(byte));
    EXPECT_EQ(byte, 'd');
}

TEST_F(SerialTest, AReadOfAnEmptyQueueReturnsAtOnceAndLeavesItsArgument) {
    openAndWaitReady();
    uint8_t value = 0xA5;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(serial.ReadByte(value));
    EXPECT_EQ(value, 0xA5);
    // An empty queue must not make the caller wait for a byte. The bound is generous, so a slow
    // machine does not fail the test.
    EXPECT_LT(timer.elapsed(), 1000);

    serial.SetActive(false); // closed: no crash, nothing read or written
    EXPECT_FALSE(serial.ReadByte(value));
    EXPECT_EQ(value, 0xA5);
    serial.WriteByte(1);
    EXPECT_EQ(pty.receiveNow(), QByteArray());
}

namespace {
// The driver's counters as a UART keeps them: one frame error more at each
// read while errorsComing lasts.
std::atomic<int> errorsComing{0};
// Stands in for the driver's line counters. The total never goes back, so a reader can tell a new
// error only by the rise since its last read. Returning an empty CommErrorInfo means that the
// counts were read.
CommErrorInfo countFrames(int, comm::LineCounts& counts) {
    static std::atomic<int> frames{0};
    if (errorsComing > 0) {
        --errorsComing;
        ++frames;
    }
    counts.frame = frames;
    return CommErrorInfo();
}
} // namespace

TEST_F(SerialTest, EveryStatusReadThatFindsLineErrorsIsKeptUntilTaken) {
    comm::SetLineCountsSourceForTesting(&countFrames);
    // Puts the real source back when the test ends, also when a failed ASSERT leaves it early;
    // otherwise later tests would go on reading these counters.
    struct Restore {
        ~Restore() { comm::SetLineCountsSourceForTesting(nullptr); }
    } restore;
    openAndWaitReady();
    // Set after the open, so that status reads made while opening do not use up the two errors.
    // RxWaiting takes the first, TxWaiting the second, and the next RxWaiting finds none.
    errorsComing = 2;
    EXPECT_EQ(serial.RxWaiting(), 0);
    EXPECT_EQ(serial.ErrorCode(), CE_FRAME);
    EXPECT_EQ(serial.TxWaiting(), 0); // any read counts
    EXPECT_EQ(serial.RxWaiting(), 0); // finds none: ErrorCode is 0 again...
    EXPECT_EQ(serial.ErrorCode(), 0u);
    EXPECT_EQ(serial.TakeLineErrors(), 2u); // ...and the two reads before are kept
    EXPECT_EQ(serial.TakeLineErrors(), 0u);
}

TEST_F(SerialTest, AfterACloseTheCountsAreThoseOfTheLastLookWhileOpen) {
    openAndWaitReady();
    pty.send("abc");
    // The lambda's last call is also the last look at the open port, and it saw 3 bytes. The close
    // keeps that count, unlike a reopen, which starts again from 0.
    ASSERT_TRUE(waitWithEvents([&] { return serial.RxWaiting() == 3; }));
    serial.SetActive(false);
    EXPECT_EQ(serial.RxWaiting(), 3);
    EXPECT_EQ(serial.TxWaiting(), 0);
    EXPECT_EQ(serial.PortStatus().cbInQue, 3u);
}

TEST_F(SerialTest, APortInUseIsReportedAsNotifyErrorsSays) {
    struct Case {
        eNotifyErr notify;
        bool withOnError;
        int dialogs;
        int events;
    } cases[] = {
        {neDialog, true, 1, 0}, {neEvent, true, 0, 1},       {neEvent, false, 0, 0},
        {neNone, true, 0, 0},   {eNotifyErr(7), true, 0, 0},
    };
    // Another holder has the pty locked, so every open in the loop fails in the same way and the
    // rows differ just in how the failure is reported.
    ASSERT_TRUE(pty.hold());
    for (const Case& c : cases) {
        boxes.clear();
        int events = 0;
        QObject* sender = nullptr;
        serial.SetNotifyErrors(c.notify);
        serial.SetOnError(c.withOnError ? TNotifyEvent([&](QObject* s) {
            ++events;
            sender = s;
        })
                                        : TNotifyEvent());
        serial.SetActive(true);
        EXPECT_FALSE(serial.Active());
        EXPECT_EQ(serial.ErrorCode(), 5u);
        EXPECT_EQ(serial.ErrorCause().code, 5u);
        EXPECT_EQ(serial.ErrorCause().error, EWOULDBLOCK); // the holder's lock
        EXPECT_EQ(boxes.requests().size(), c.dialogs) << int(c.notify);
        if (c.dialogs) {
            EXPECT_EQ(boxes.requests()[0].kind, DialogRequest::MessageDlg);
            EXPECT_EQ(boxes.requests()[0].type, mtError);
            EXPECT_EQ(boxes.texts(), QStringList{"The device is already in use"});
        }
        EXPECT_EQ(events, c.events) << int(c.notify);
        if (c.events) {
            EXPECT_EQ(sender, &serial);
        }
    }
    pty.release();
    // The same component opens once the holder is gone, so five failed opens leave nothing behind
    // that blocks it.
    serial.SetActive(true);
    EXPECT_TRUE(serial.Active());
}

TEST_F(SerialTest, APortThatIsNotThereFailsWithoutADialog) {
    folder.write("plain.txt", "x");
    TIniFile settings(folder.iniPath());
    settings.WriteString("Ports", "COM7", folder.path("no-such-device").toLocal8Bit());
    settings.WriteString("Ports", "COM8", folder.path("plain.txt").toLocal8Bit());
    // The cause: errno and its text where a device was looked for.
    const struct {
        sPorts port;
        int cause;
    } cases[] = {{7, ENOENT}, {8, ENOTTY}, {0, 0}, {12, 0}, {255, 0}};
    for (const auto& c : cases) {
        serial.SetPort(c.port);
        serial.SetActive(true);
        EXPECT_FALSE(serial.Active()) << int(c.port);
        EXPECT_EQ(serial.ErrorCode(), 2u) << int(c.port);
        EXPECT_EQ(serial.ErrorCause().error, c.cause) << int(c.port);
        if (c.cause) {
            EXPECT_EQ(serial.ErrorCause().text, QString::fromLocal8Bit(strerror(c.cause)));
        }
    }
    // NotifyErrors is still neDialog here, so the missing box comes from the kind of error, not
    // from the setting.
    EXPECT_TRUE(boxes.requests().isEmpty());
}

TEST_F(SerialTest, DtrAndRtsAreTheUsersWhereTheFlowControlLeavesThem) {
    // Raised by the user: "enable" where the flow control does not drive the
    // line; the handshake modes keep theirs.
    serial.SetDtrOn(true);
    serial.SetRtsOn(true);
    struct Flow {
        eFlowControl mode;
        DWORD dtr, rts;
        bool dtrDriven, rtsDriven;
    } flows[] = {
        {fcNone, DTR_CONTROL_ENABLE, RTS_CONTROL_ENABLE, false, false},
        {fcRTS_CTS, DTR_CONTROL_ENABLE, RTS_CONTROL_TOGGLE, false, true},
        {fcDTR_DSR, DTR_CONTROL_HANDSHAKE, RTS_CONTROL_ENABLE, true, false},
        {fcXON_XOF, DTR_CONTROL_ENABLE, RTS_CONTROL_ENABLE, false, false},
    };
    serial.SetActive(true);
    for (const Flow& f : flows) {
        serial.SetFlowMode(f.mode);
        EXPECT_EQ(serial.PortDcb().fDtrControl, f.dtr) << int(f.mode);
        EXPECT_EQ(serial.PortDcb().fRtsControl, f.rts) << int(f.mode);
        EXPECT_EQ(serial.DtrDriven(), f.dtrDriven) << int(f.mode);
        EXPECT_EQ(serial.RtsDriven(), f.rtsDriven) << int(f.mode);
    }
    // Switched on an open port without a reopen; a pty has no such lines,
    // which changes nothing else.
    serial.SetFlowMode(fcNone);
    const HANDLE handle = serial.ComHandle();
    serial.SetDtrOn(false);
    EXPECT_EQ(serial.PortDcb().fDtrControl, DTR_CONTROL_DISABLE);
    EXPECT_EQ(serial.PortDcb().fRtsControl, RTS_CONTROL_ENABLE);
    EXPECT_EQ(serial.ComHandle(), handle);
    EXPECT_FALSE(serial.DtrOn());
    EXPECT_TRUE(serial.RtsOn());

    // A break does not wait, and a close while it is on ends it.
    QElapsedTimer timer;
    timer.start();
    serial.SendBreak();
    // SendBreak returns before the length of the break has passed, so the break is still on when
    // the port is closed next. The byte that gets through after the reopen shows that it did not
    // outlast the close.
    EXPECT_LT(timer.elapsed(), TSerial32::BreakMs);
    serial.SetActive(false);
    serial.SetActive(true);
    serial.WriteByte('b');
    EXPECT_EQ(pty.receive(1), "b");
    EXPECT_TRUE(boxes.requests().isEmpty());
}

TEST_F(SerialTest, ASettingTheDeviceRefusesIsReportedAndThePortStaysOpen) {
    serial.SetNotifyErrors(neEvent);
    std::vector<uint32_t> codes;
    // Reads the code inside the handler, as it is there just for that moment: once SetActive
    // returns, ErrorCode() is 0 again.
    serial.SetOnError([&](QObject*) { codes.push_back(serial.ErrorCode()); });
    serial.SetDataBits(d7bit); // a pty knows only 8 bits
    serial.SetActive(true);
    EXPECT_TRUE(serial.Active());
    EXPECT_EQ(codes, std::vector<uint32_t>{ERROR_INVALID_PARAMETER});
    EXPECT_EQ(serial.ErrorCode(), 0u); // the closing status refresh replaced it
    // ... but not the cause.
    EXPECT_EQ(serial.ErrorCause().code, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(serial.ErrorCause().text,
              "refused 7 data bits; in effect 9600 baud, 8 data bits, no parity, 1 stop bit");
    serial.WriteByte('7');
    EXPECT_EQ(pty.receive(1), "7");
    EXPECT_TRUE(boxes.requests().isEmpty());
}

TEST_F(SerialTest, AByteHeldByFlowControlIsDroppedAfterTheWriteTimeOut) {
    serial.SetFlowMode(fcXON_XOF);
    openAndWaitReady();
    pty.send("\x13"); // XOFF
    QElapsedTimer timer;
    // XOFF takes effect at some point after it is sent, so single bytes are written until one is
    // held for a full second. Each try restarts the timer, so quick writes do not add up.
    ASSERT_TRUE(waitWithEvents([&] {
        timer.start();
        serial.WriteByte('h');
        return timer.elapsed() >= 1000;
    }));
    // Throws away the bytes that got out before output stopped, so that they are not taken for the
    // "y" below.
    pty.receiveNow();
    timer.start();
    serial.WriteByte('x');
    EXPECT_GE(timer.elapsed(), 1000);
    pty.send("\x11"); // XON
    serial.WriteByte('y');
    // The first byte after XON is "y", which shows that "x" was dropped at its time-out and not
    // left in the queue to go out late.
    EXPECT_EQ(pty.receive(1), "y");
    EXPECT_EQ(serial.RxWaiting(), 0); // DC1 and DC3 are not data
}

TEST_F(SerialTest, DestroyingAnOpenComponentClosesThePort) {
    {
        QObject owner;
        auto* owned = new TSerial32(&owner);
        // With a handler set, an event thread runs. The test waits until it is blocked in its
        // wait, so the owner's destructor has to end a thread that is in use and then close the
        // port.
        owned->SetOnRxData([](QObject*) {});
        owned->SetActive(true);
        ASSERT_TRUE(owned->Active());
        ASSERT_TRUE(waitWithEvents([&] { return CommWaitOutstanding(owned->ComHandle()); }));
        EXPECT_FALSE(pty.isFree());
    }
    EXPECT_TRUE(pty.isFree());
}

TEST_F(SerialTest, TheLogRecordsOpensAndFailuresWithTheirCause) {
    LogCapture log("varnolt.serial");
    const QString path = QString::fromLocal8Bit(pty.slavePath());
    serial.SetNotifyErrors(neNone);
    serial.SetActive(true);
    serial.SetDataBits(d7bit); // reopened; the pty keeps 8 bits
    serial.SetActive(false);
    ASSERT_TRUE(pty.hold());
    serial.SetActive(true);

    // Two opens succeed: the first SetActive and the reopen caused by SetDataBits. The third
    // attempt meets the held pty and must not be counted.
    EXPECT_EQ(log.linesWith({"Opened serial port '\\\\.\\COM1' at '" + path + "'"}).size(), 2);
    EXPECT_EQ(
        log.linesWith({"Serial port '" + path + "': asked 9600 7N1", "the device holds 9600 8N1"})
            .size(),
        1);
    EXPECT_EQ(
        log.linesWith({"Serial port '" + path + "': line setting refused: refused 7 data bits"})
            .size(),
        1);
    // 87 is ERROR_INVALID_PARAMETER. One refusal leaves a line from the device side, with the
    // path, and one from the component, with the COM name and the code; the failed open below does
    // the same.
    EXPECT_EQ(log.linesWith({"COM1: SetCommState failed, ErrorCode 87"}).size(), 1);
    const QString busy = QString::fromLocal8Bit(strerror(EWOULDBLOCK));
    EXPECT_EQ(
        log.linesWith({"Opening serial port '\\\\.\\COM1' at '" + path + "'", "flock: " + busy})
            .size(),
        1)
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(log.linesWith({"COM1: CreateFileA failed, ErrorCode 5", busy}).size(), 1);
}

#include "serial/serial32.h"

#include "platform/base/dialogs.h"
#include "platform/base/log.h"
#include "platform/comm/comm.h"
#include "platform/comm/device.h"
#include "platform/files/file_names.h"

#include <QTimer>

namespace {

struct ErrorText {
    int32_t code;
    const char* text;
};

// The comm device errors (IE_) and the one platform error worth a word.
const ErrorText kErrorTexts[] = {
    {-1, "Invalid device ID"},
    {-12, "Invalid baudrate"},
    {-11, "Invalid byte size"},
    {-5, "Invalid default parameters"},
    {-10, "Hardware port not available"},
    {-4, "Failed to allocate queues"},
    {-3, "The device is not open"},
    {-2, "The device is already open"},
    {int32_t(ERROR_ACCESS_DENIED), "The device is already in use"},
};

// Holds IoLock for one transfer, released however the transfer ends.
class IoLocked {
public:
    explicit IoLocked(TCriticalSection& lock) : lock_(lock) { lock_.Acquire(); }
    ~IoLocked() { lock_.Release(); }
    IoLocked(const IoLocked&) = delete;
    IoLocked& operator=(const IoLocked&) = delete;

private:
    TCriticalSection& lock_;
};

} // namespace

TSerial32::TSerial32(QObject* Owner) : QObject(Owner) {}

TSerial32::~TSerial32() {
    // The owner destroys us from its own destruction, when it is partly gone:
    // a hand-off that the close still runs must not call back into it.
    FOnRxData = nullptr;
    FOnTxEmpty = nullptr;
    FOnError = nullptr;
    // Hand-offs of the comm event thread already queued are run before the
    // component goes.
    do {
        OpenPort(false);
        CheckSynchronize();
    } while (FActive);
}

void TSerial32::SetPort(sPorts Value) {
    if (Value == FPort) return;
    FPort = Value;
    OpenPort(FActive);
}

void TSerial32::SetParity(eParity Value) {
    if (Value == FParity) return;
    FParity = Value;
    OpenPort(FActive);
}

void TSerial32::SetDataBits(eDataBits Value) {
    if (Value == FDataBits) return;
    FDataBits = Value;
    OpenPort(FActive);
}

void TSerial32::SetStopBits(eStopBits Value) {
    if (Value == FStopBits) return;
    FStopBits = Value;
    OpenPort(FActive);
}

void TSerial32::SetFlowMode(eFlowControl Value) {
    if (Value == FFlowMode) return;
    FFlowMode = Value;
    OpenPort(FActive);
}

void TSerial32::SetCheckParity(bool Value) {
    if (Value == FCheckParity) return;
    FCheckParity = Value;
    OpenPort(FActive);
}

void TSerial32::SetRxQueueSize(uint16_t Value) {
    FRxQueueSize = Value;
    OpenPort(FActive);
}

void TSerial32::SetTxQueueSize(uint16_t Value) {
    FTxQueueSize = Value;
    OpenPort(FActive);
}

int32_t TSerial32::SetBaudRate(int32_t Value) {
    // Whether the device takes the rate is its own affair: the port reads the
    // line back at open and reports what it kept instead.
    if (Value < 1) return -1;
    if (Value != FBaud) {
        FBaud = Value;
        OpenPort(FActive);
    }
    return 0;
}

void TSerial32::SetDtrOn(bool Value) {
    FDtrOn = Value;
    if (!FActive || DtrDriven()) return;
    FPortDcb.fDtrControl = Value ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    EscapeCommFunction(FComHandle, Value ? SETDTR : CLRDTR);
}

void TSerial32::SetRtsOn(bool Value) {
    FRtsOn = Value;
    if (!FActive || RtsDriven()) return;
    FPortDcb.fRtsControl = Value ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    EscapeCommFunction(FComHandle, Value ? SETRTS : CLRRTS);
}

void TSerial32::SendBreak() {
    if (!FActive || FBreakHandle) return;
    if (!EscapeCommFunction(FComHandle, SETBREAK)) return;
    FBreakHandle = FComHandle;
    QTimer::singleShot(BreakMs, this, [this] { endBreak(); });
}

void TSerial32::endBreak() {
    if (!FBreakHandle) return;
    EscapeCommFunction(FBreakHandle, CLRBREAK);
    FBreakHandle = nullptr;
}

bool TSerial32::Lost() const {
    return FActive && CommDeviceGone(FComHandle);
}

QString TSerial32::DevicePath() const {
    return DecodeFileName(
        comm::devicePathFor(("\\\\.\\COM" + QByteArray::number(FPort)).constData()));
}

void TSerial32::SetActive(bool Value) {
    OpenPort(Value);
}

int32_t TSerial32::RxWaiting() {
    UpdateComStat();
    return int32_t(FPortStatus.cbInQue);
}

int32_t TSerial32::TxWaiting() {
    UpdateComStat();
    return int32_t(FPortStatus.cbOutQue);
}

void TSerial32::SetOnRxData(TNotifyEvent Callback) {
    FOnRxData = std::move(Callback);
    if (FComHandle) StartEventThread();
}

void TSerial32::SetOnTxEmpty(TNotifyEvent Callback) {
    FOnTxEmpty = std::move(Callback);
    if (FComHandle) StartEventThread();
}

bool TSerial32::ReadBlock(uint8_t& Value) {
    if (!FRxBlock) FRxBlock.reset(new uint8_t[RxBlockSize]);
    DWORD count = 0;
    {
        IoLocked locked(IoLock);
        const HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        OVERLAPPED overlapped{};
        overlapped.hEvent = event;
        ReadFile(FComHandle, FRxBlock.get(), RxBlockSize, nullptr, &overlapped);
        GetOverlappedResult(FComHandle, &overlapped, &count, TRUE);
        CloseHandle(event);
    }
    FRxHeld = count;
    FRxTaken = 0;
    if (count == 0) return false;
    Value = FRxBlock[FRxTaken++];
    return true;
}

void TSerial32::WriteByte(uint8_t Value) {
    IoLocked locked(IoLock);
    const HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    DWORD count = 0;
    WriteFile(FComHandle, &Value, 1, nullptr, &overlapped);
    GetOverlappedResult(FComHandle, &overlapped, &count, TRUE);
    CloseHandle(event);
}

static_assert(TSerial32::SendQueueLimit == CommSendQueueLimit);

uint32_t TSerial32::SendBytes(const char* Bytes, uint32_t Count) {
    DWORD queued = 0;
    if (FActive) CommQueueWrite(FComHandle, Bytes, Count, &queued);
    return queued;
}

CommSendLoss TSerial32::TakeSendLoss() {
    return FActive ? CommSendLost(FComHandle) : CommSendLoss();
}

void TSerial32::DiscardSend() {
    if (FActive) PurgeComm(FComHandle, PURGE_TXABORT | PURGE_TXCLEAR);
}

void TSerial32::DoRxData() {
    if (FOnRxData) FOnRxData(this);
}

void TSerial32::DoTxEmpty() {
    if (FOnTxEmpty) FOnTxEmpty(this);
}

void TSerial32::OpenPort(bool Open) {
    // Stopping the event thread runs a hand-off in flight, and its handler may
    // close or reopen the port itself: then whatever it left open is closed
    // in turn, so that this call ends as asked.
    while (FActive) {
        const HANDLE handle = FComHandle;
        endBreak(); // a line left at space would stay so for the next user
        PurgeComm(handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
        StopEventThread();
        if (FComHandle != handle) continue;
        CloseHandle(handle);
        FComHandle = nullptr;
        FActive = false;
        FRxHeld = FRxTaken = 0; // purged with the queue it came from
    }
    if (Open) {
        // Every port number makes a name; only COM1 to COM9 lead to a device.
        const QByteArray name = "\\\\.\\COM" + QByteArray::number(FPort);
        const HANDLE handle = CreateFileA(name.constData(), GENERIC_READ | GENERIC_WRITE, 0,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            FComHandle = nullptr;
            ReportError("CreateFileA");
        } else {
            FComHandle = handle;
            FActive = true;
            SetupComm(FComHandle, FRxQueueSize, FTxQueueSize);
            SetupDCB();
            SetupTimeouts();
            StartEventThread();
        }
    }
    UpdateComStat();
}

void TSerial32::ReportError(const char* Call) {
    FErrorCode = GetLastError();
    FErrorCause = lastCommError();
    qCDebug(lcSerial).noquote() << QStringLiteral("COM%1: %2 failed, ErrorCode %3: %4")
                                       .arg(FPort)
                                       .arg(QLatin1String(Call))
                                       .arg(FErrorCode)
                                       .arg(FErrorCause.describe());
    switch (FNotifyErrors) {
    case neDialog:
        ShowError(int32_t(FErrorCode));
        break;
    case neEvent:
        if (FOnError) FOnError(this);
        break;
    default:
        break;
    }
}

void TSerial32::ShowError(int32_t Code) {
    for (const ErrorText& entry : kErrorTexts)
        if (entry.code == Code) MessageDlg(QString::fromLatin1(entry.text), mtError);
}

void TSerial32::SetupDCB() {
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = DWORD(FBaud);
    dcb.fBinary = 1;
    dcb.fParity = FCheckParity ? 1 : 0;
    // DTR and RTS where the flow control leaves them: held off unless the
    // user raised them.
    dcb.fDtrControl = FDtrOn ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    dcb.fRtsControl = FRtsOn ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    switch (FFlowMode) {
    case fcNone:
        break;
    case fcRTS_CTS:
        // RTS follows the transmission; it does not signal readiness to receive.
        dcb.fOutxCtsFlow = 1;
        dcb.fRtsControl = RTS_CONTROL_TOGGLE;
        break;
    case fcDTR_DSR:
        dcb.fOutxDsrFlow = 1;
        dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
        dcb.fDsrSensitivity = 1;
        break;
    case fcXON_XOF:
        dcb.fOutX = 1;
        dcb.fInX = 1;
        break;
    }
    dcb.XonLim = FRxQueueSize / 3;
    dcb.XoffLim = FTxQueueSize / 3; // from the transmit queue, as it always was
    switch (FDataBits) {
    case d7bit:
        dcb.ByteSize = 7;
        break;
    case d8bit:
        dcb.ByteSize = 8;
        break;
    }
    switch (FParity) {
    case paNone:
        dcb.Parity = NOPARITY;
        break;
    case PaOdd:
        dcb.Parity = ODDPARITY;
        break;
    case paEven:
        dcb.Parity = EVENPARITY;
        break;
    case paMark:
        dcb.Parity = MARKPARITY;
        break;
    case paSpace:
        dcb.Parity = SPACEPARITY;
        break;
    }
    switch (FStopBits) {
    case st1bit:
        dcb.StopBits = ONESTOPBIT;
        break;
    case st2bit:
        dcb.StopBits = TWOSTOPBITS;
        break;
    }
    dcb.XonChar = 17;
    dcb.XoffChar = 19;
    dcb.ErrorChar = 63;
    FPortDcb = dcb;
    if (FActive && !SetCommState(FComHandle, &FPortDcb)) ReportError("SetCommState");
}

void TSerial32::SetupTimeouts() {
    // Reads end at once with what is queued; a write of n bytes gives up
    // after 10 * n + 1000 ms.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = WriteTimeoutPerByteMs;
    timeouts.WriteTotalTimeoutConstant = WriteTimeoutMs;
    SetCommTimeouts(FComHandle, &timeouts);
}

void TSerial32::UpdateComStat() {
    // Fails with no port open, and then leaves both as they were.
    if (!ClearCommError(FComHandle, &FErrorCode, &FPortStatus)) return;
    FPortStatus.cbInQue += FRxHeld - FRxTaken; // taken from the port, not yet read
    if (FErrorCode != 0) ++FLineErrors;
}

void TSerial32::StartEventThread() {
    if (!FOnRxData && !FOnTxEmpty) {
        StopEventThread();
        return;
    }
    if (!FEventThread) {
        auto* thread = new TEventThread();
        thread->ComHandle = FComHandle;
        FEventThread = TThreadRef<TEventThread>(thread);
    }
    // Both handlers every time, whichever callback is assigned; through the
    // virtual calls, so a descendant's overrides get the events. A run that
    // ended on its own has disposed of the thread: nothing to give them to.
    FEventThread.Use([this](TEventThread& thread) {
        thread.RxHandler = [this](TEventThread*) { DoRxData(); };
        thread.TxHandler = [this](TEventThread*) { DoTxEmpty(); };
    });
    FEventThread.Resume();
}

void TSerial32::StopEventThread() {
    // A copy of our own: a handler that runs while we wait may replace the
    // component's thread with a new one, which is not ours to forget here.
    TThreadRef<TEventThread> thread = FEventThread;
    if (!thread) return;
    thread.Terminate();
    thread.WaitFor();
    if (FEventThread.SameThread(thread)) FEventThread.Reset();
}

#pragma once
// TSerial32: one serial port of the machine, COM1 to COM9. It opens the port
// with its line settings, tells how many bytes wait in the receive and
// transmit queues (and the line errors since the last look), reads and writes
// single bytes, and raises OnRxData and OnTxEmpty (on the GUI thread, through
// its comm event thread) and OnError (when the port cannot be opened or
// configured). Every call is made on the GUI thread.

#include "platform/base/events.h"
#include "platform/comm/error.h"
#include "platform/comm/threads.h"
#include "platform/comm/types.h"
#include "serial/event_thread.h"

#include <QObject>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

enum eParity : uint8_t { paNone, PaOdd, paEven, paMark, paSpace };
enum eDataBits : uint8_t { d7bit, d8bit };
enum eStopBits : uint8_t { st1bit, st2bit };
using sPorts = uint8_t; // n of COMn, 1..9
enum eFlowControl : uint8_t { fcNone, fcRTS_CTS, fcDTR_DSR, fcXON_XOF };
enum eNotifyErr : uint8_t { neDialog, neEvent, neNone };

class TSerial32 : public QObject {
    Q_OBJECT

public:
    // Closed, with the default settings (COM1, 9600 baud, 8 data bits, no
    // parity, 1 stop bit, no flow control). The owner destroys it.
    explicit TSerial32(QObject* Owner);
    // Closes the port first; from here on no callback is called, not even by
    // a hand-off of the comm event thread that the close still runs.
    ~TSerial32() override;

    // The setters store a changed value and then close and reopen an open port
    // with it; an equal value does nothing. A closed port stays closed.
    sPorts Port() const { return FPort; }
    void SetPort(sPorts Value);
    eParity Parity() const { return FParity; }
    void SetParity(eParity Value);
    eDataBits DataBits() const { return FDataBits; }
    void SetDataBits(eDataBits Value);
    eStopBits StopBits() const { return FStopBits; }
    void SetStopBits(eStopBits Value);
    eFlowControl FlowMode() const { return FFlowMode; }
    void SetFlowMode(eFlowControl Value);
    bool CheckParity() const { return FCheckParity; }
    void SetCheckParity(bool Value);
    // Queue sizes asked for at open; setting one reopens an open port even
    // when the value is the same.
    uint16_t RxQueueSize() const { return FRxQueueSize; }
    void SetRxQueueSize(uint16_t Value);
    uint16_t TxQueueSize() const { return FTxQueueSize; }
    void SetTxQueueSize(uint16_t Value);

    // 0 for any rate from 1 baud up (a changed rate reopens an open port);
    // the device may not take it, and opening then reports through OnError
    // what it holds instead. -1 for 0 or less, which changes nothing.
    int32_t SetBaudRate(int32_t Value);
    int32_t Baud() const { return FBaud; }

    // DTR and RTS where the flow control leaves them to us: raised (true) or
    // held off (false, the default). The flow control drives DTR under
    // fcDTR_DSR and RTS under fcRTS_CTS; there the setting is kept for
    // another flow control. On an open port a change takes effect at once,
    // without a reopen; the device may have no such line (a pty has none).
    bool DtrOn() const { return FDtrOn; }
    void SetDtrOn(bool Value);
    bool RtsOn() const { return FRtsOn; }
    void SetRtsOn(bool Value);
    bool DtrDriven() const { return FFlowMode == fcDTR_DSR; }
    bool RtsDriven() const { return FFlowMode == fcRTS_CTS; }
    // Holds the line at space for BreakMs, without waiting for it.
    static constexpr int BreakMs = 250;
    void SendBreak();

    bool Active() const { return FActive; }
    // True while the port is open and its device has gone away (unplugged,
    // or its path removed): nothing is received or sent any more.
    bool Lost() const;
    // The device that the port number leads to (the "[Ports]" section of the
    // settings file, or /dev/ttyS<n-1>); empty for a number with none.
    QString DevicePath() const;
    // Opens (closing first if open) or closes the port. A failed open leaves
    // it closed, with ErrorCode the reason, reported as NotifyErrors says.
    void SetActive(bool Value);

    // Bytes waiting in the receive or transmit queue (the send queue
    // included); each refreshes the status and with it ErrorCode. When
    // closed: the counts last read open.
    int32_t RxWaiting();
    int32_t TxWaiting();

    // After a failed open or configuration: its platform error code (5 when
    // another program holds the port). After each status refresh: the line
    // error flags (CE_) since the refresh before, 0 for none.
    uint32_t ErrorCode() const { return FErrorCode; }
    // Why the last open or configuration failed: the platform code, the errno
    // behind it and its text (e.g. ENOENT for a device that is not there).
    // Kept until the next failure; status refreshes leave it alone.
    const CommErrorInfo& ErrorCause() const { return FErrorCause; }

    // neDialog: an error box for a port in use, nothing for other errors;
    // neEvent: OnError; neNone: nothing.
    eNotifyErr NotifyErrors() const { return FNotifyErrors; }
    void SetNotifyErrors(eNotifyErr Value) { FNotifyErrors = Value; }

    // Assigning or clearing either starts, re-primes or stops the comm event
    // thread of an open port; it runs while either is assigned.
    const TNotifyEvent& OnRxData() const { return FOnRxData; }
    void SetOnRxData(TNotifyEvent Callback);
    const TNotifyEvent& OnTxEmpty() const { return FOnTxEmpty; }
    void SetOnTxEmpty(TNotifyEvent Callback);
    const TNotifyEvent& OnError() const { return FOnError; }
    void SetOnError(TNotifyEvent Callback) { FOnError = std::move(Callback); }

    // One byte from the receive queue, never waiting: true with Value set, or
    // false with Value unchanged when the queue is empty (or the port closed).
    // The bytes come in blocks: one transfer takes up to RxBlockSize bytes
    // from the port, and the calls after it take theirs from that block
    // without reaching the port (they still count in RxWaiting). Not for two
    // threads at once: the block is the caller's, like every call here.
    bool ReadByte(uint8_t& Value) {
        if (FRxTaken == FRxHeld) return ReadBlock(Value);
        Value = FRxBlock[FRxTaken++];
        return true;
    }
    static constexpr uint32_t RxBlockSize = 64 * 1024;
    // Sends one byte and returns when it is sent, or dropped after about
    // 1010 ms when flow control holds it back. Nothing on a closed port.
    void WriteByte(uint8_t Value);
    // Hands up to Count bytes to the port's send queue and returns at once
    // with how many it took: all, or as many as the queue has room for (it
    // holds SendQueueLimit bytes). The port sends them as the device takes
    // them. The device must take a byte within SendTimeoutMs of the bytes
    // reaching the head of the queue, and every byte it takes starts that
    // time again; one that takes nothing for that long loses what the queue
    // holds, counted for TakeSendLoss, and the queue takes nothing more until
    // that call has told of it. Nothing is taken on a closed port.
    static constexpr uint32_t SendQueueLimit = 64 * 1024;
    uint32_t SendBytes(const char* Bytes, uint32_t Count);
    // The write time-outs: a write of n bytes gives up after
    // WriteTimeoutPerByteMs * n + WriteTimeoutMs; the send queue gives the
    // device the time-out of one byte, 1010 ms.
    static constexpr uint32_t WriteTimeoutPerByteMs = 10;
    static constexpr uint32_t WriteTimeoutMs = 1000;
    static constexpr uint32_t SendTimeoutMs = WriteTimeoutPerByteMs + WriteTimeoutMs;
    // What the send queue lost since the last call.
    CommSendLoss TakeSendLoss();
    // Empties the send queue and the device's output buffer: what they held
    // is not sent. The caller counts it first (TxWaiting).
    void DiscardSend();

    // The status refreshes that found line errors (ErrorCode not 0) since
    // the last call. Every refresh counts, whoever made it, so a later one
    // that finds none (ErrorCode back to 0) loses nothing.
    uint32_t TakeLineErrors() { return std::exchange(FLineErrors, 0); }

    // What was last built, read and opened, for tests.
    const DCB& PortDcb() const { return FPortDcb; }
    const COMSTAT& PortStatus() const { return FPortStatus; }
    HANDLE ComHandle() const { return FComHandle; }
    const TThreadRef<TEventThread>& EventThread() const { return FEventThread; }

protected:
    // Called on the GUI thread for each event the comm event thread hands
    // over; they call OnRxData and OnTxEmpty with this component as sender.
    virtual void DoRxData();
    virtual void DoTxEmpty();

    void OpenPort(bool Open);
    void endBreak();
    // Takes the next block from the port and its first byte.
    bool ReadBlock(uint8_t& Value);
    // Call: what failed, for the log.
    void ReportError(const char* Call);
    void ShowError(int32_t Code);
    void SetupDCB();
    void SetupTimeouts();
    void UpdateComStat();
    void StartEventThread();
    void StopEventThread();

private:
    sPorts FPort = 1;
    int32_t FBaud = 9600;
    eParity FParity = paNone;
    eDataBits FDataBits = d8bit;
    eStopBits FStopBits = st1bit;
    bool FActive = false;
    uint16_t FRxQueueSize = 1024;
    uint16_t FTxQueueSize = 1024;
    eFlowControl FFlowMode = fcNone;
    bool FCheckParity = true;
    bool FDtrOn = false;
    bool FRtsOn = false;
    HANDLE FBreakHandle = nullptr; // the port while a break is on
    eNotifyErr FNotifyErrors = neDialog;
    uint32_t FErrorCode = 0;
    uint32_t FLineErrors = 0; // refreshes that found line errors, not yet taken
    CommErrorInfo FErrorCause;
    HANDLE FComHandle = nullptr;
    DCB FPortDcb{};
    COMSTAT FPortStatus{};
    TThreadRef<TEventThread> FEventThread;
    TNotifyEvent FOnRxData;
    TNotifyEvent FOnTxEmpty;
    TNotifyEvent FOnError;
    TCriticalSection IoLock;
    // Bytes taken from the port for ReadByte: FRxHeld of them, FRxTaken read.
    std::unique_ptr<uint8_t[]> FRxBlock;
    uint32_t FRxHeld = 0;
    uint32_t FRxTaken = 0;
};

#pragma once
// What every transfer engine shares: it is driven by the bytes the peer sent
// and by the clock (milliseconds of a steady clock, given with each call), and
// leaves what is to be sent to the peer in its output, which the caller takes
// and sends. No engine waits, reads the clock or touches the link itself.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>

enum class TTransferProtocol { Plain, Xmodem, Xmodem1K, Ymodem };

// How a transfer ended.
enum class TTransferError {
    None,           // still running, or done
    NoReceiver,     // the receiver never asked for the first block
    NoSender,       // the sender never sent the first block
    TooManyRetries, // one block failed again and again
    PeerCancelled,  // the peer sent the cancel sequence
    Cancelled,      // the user cancelled (the peer was told)
    LinkLost,       // the link closed or went away
    FileError,      // a file could not be read or written
    OutOfStep,      // the peer's block numbers went astray
    NoPrompt,       // the prompt did not come in time (plain send)
};

struct TTransferProgress {
    int64_t bytesDone = 0;   // of all files: acknowledged (sending), stored (receiving)
    int64_t bytesTotal = -1; // of all files; -1 while unknown
    int retries = 0;         // blocks sent again (or lines waited for in vain)
    int filesDone = 0;       // complete files
    QByteArray fileName;     // the file in progress (or last), as named on the link
};

class TTransferEngine {
public:
    virtual ~TTransferEngine() = default;

    // Begins: the first bytes to send, if any, are in the output afterwards.
    virtual void Start(int64_t NowMs) = 0;
    // Bytes from the peer, in order, as they arrive.
    virtual void Received(QByteArrayView Bytes, int64_t NowMs) = 0;
    // Time has passed: call at or after NextDeadline.
    virtual void Tick(int64_t NowMs) = 0;
    // The user cancels: the peer is sent the protocol's cancel sequence (the
    // plain send has none) and the transfer ends with Cancelled.
    virtual void Cancel();
    // The link went away: ends with LinkLost, sending nothing.
    void LinkLost();

    // When Tick is next due; -1 when only received bytes move it on.
    int64_t NextDeadline() const { return FDeadline; }
    // What to send to the peer now, in order; taken once.
    QByteArray TakeOutput() { return std::exchange(FOutput, QByteArray()); }
    bool Finished() const { return FFinished; }
    // None once finished well.
    TTransferError Error() const { return FError; }
    // For the log and the message: what went wrong in the peer's terms.
    const QString& ErrorDetail() const { return FErrorDetail; }
    const TTransferProgress& Progress() const { return FProgress; }

protected:
    void send(QByteArrayView Bytes) { FOutput += Bytes; }
    void wait(int64_t Until) { FDeadline = Until; }
    void finish();
    // Ends with Error; CancelPeer sends the cancel sequence first.
    void fail(TTransferError Error, bool CancelPeer, const QString& Detail = QString());
    // For a send without a protocol: Cancel tells the peer nothing.
    void noCancelSequence() { FBlockProtocol = false; }

    TTransferProgress FProgress;

private:
    QByteArray FOutput;
    int64_t FDeadline = -1;
    bool FFinished = false;
    TTransferError FError = TTransferError::None;
    QString FErrorDetail;
    bool FBlockProtocol = true; // has a cancel sequence
};

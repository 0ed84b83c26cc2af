#pragma once
// Sends files by XMODEM (128-byte blocks; CRC or checksum as the receiver
// asks), XMODEM-1K (1024-byte blocks) or YMODEM (a batch of files, each
// named with its size in a header block first). Every block waits for the
// receiver's ACK; a NAK or a time-out sends it again.

#include "transfer/transfer_engine.h"

#include <QList>

class QIODevice;

struct TSendFile {
    QByteArray name;           // as the receiver is told it (YMODEM)
    int64_t size = 0;          // bytes that Data holds
    int64_t modifiedSecs = -1; // since 1970; -1 unknown
    QIODevice* data = nullptr; // read from its position on; the caller's
};

struct TBlockSendTimes {
    int64_t startMs = 60000; // for the receiver's first request
    int64_t ackMs = 10000;   // for each acknowledgement
    int maxRetries = 10;     // of one block, before giving up
};

class TBlockSender : public TTransferEngine {
public:
    enum class State {
        WaitStart,
        WaitAck,
        WaitDataStart,
        WaitEotAck,
        WaitNextFile,
        WaitEndAck,
        Done
    };

    // XMODEM and XMODEM-1K send the first file only.
    TBlockSender(TTransferProtocol Protocol, QList<TSendFile> Files, TBlockSendTimes Times = {});

    void Start(int64_t NowMs) override;
    void Received(QByteArrayView Bytes, int64_t NowMs) override;
    void Tick(int64_t NowMs) override;

    State CurrentState() const { return FState; }
    bool UsesCrc() const { return FCrc; }

private:
    void startFile(int64_t NowMs);
    void sendHeader(int64_t NowMs);
    // The next block of the file, or EOT after the last.
    void sendNext(int64_t NowMs);
    void sendAgain(int64_t NowMs);
    void transmit(const QByteArray& Bytes, State Next, int64_t NowMs);
    void acknowledged(int64_t NowMs);
    void byte(char C, int64_t NowMs);

    TTransferProtocol FProtocol;
    QList<TSendFile> FFiles;
    TBlockSendTimes FTimes;
    State FState = State::WaitStart;
    bool FCrc = true;
    int FFile = 0;             // index of the file in progress
    int64_t FSent = 0;         // of the file in progress, acknowledged
    int64_t FInBlock = 0;      // payload bytes of the block awaiting its ACK
    uint8_t FNumber = 1;       // of the next data block
    bool FHeaderBlock = false; // the block awaiting its ACK is a header
    QByteArray FLast;          // what was sent last, for a repeat
    int FTries = 0;            // of what was sent last
    int FCans = 0;             // CANs in a row
    bool FEotNaked = false;    // the receiver asked once for the EOT again
    qsizetype FSentCount = 0;  // of new blocks and EOTs: what is new goes out
};

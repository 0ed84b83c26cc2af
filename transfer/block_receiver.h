#pragma once
// Receives by XMODEM (asking for CRC blocks first, then for checksum blocks
// when the sender does not answer) or YMODEM (a batch of named files with
// their sizes, always CRC). Blocks of 128 and 1024 bytes are taken alike.
// What arrives goes to a sink, file by file.

#include "transfer/transfer_engine.h"

class TReceiveSink {
public:
    virtual ~TReceiveSink() = default;
    // A file begins. Name: as the sender gave it (YMODEM), empty for XMODEM;
    // Size: -1 when not told. False: it cannot be stored, and the transfer
    // is cancelled (the sink says why in FileErrorText).
    virtual bool BeginFile(const QByteArray& Name, int64_t Size) = 0;
    virtual bool WriteFile(QByteArrayView Data) = 0;
    // The file is complete.
    virtual bool EndFile() = 0;
    virtual QString FileErrorText() const = 0;
};

struct TBlockReceiveTimes {
    int64_t requestMs = 3000;   // between requests for the first block
    int crcRequests = 3;        // XMODEM: 'C' this often, then NAK
    int maxRequests = 10;       // before the sender counts as absent
    int64_t blockMs = 10000;    // for the next block, then NAK
    int64_t byteMs = 1000;      // for the next byte inside a block
    int maxRetries = 10;        // of one block
    bool checksumFirst = false; // XMODEM: NAK from the start
};

class TBlockReceiver : public TTransferEngine {
public:
    enum class State { Request, Header, InBlock, Done };

    TBlockReceiver(TTransferProtocol Protocol, TReceiveSink& Sink, TBlockReceiveTimes Times = {});

    void Start(int64_t NowMs) override;
    void Received(QByteArrayView Bytes, int64_t NowMs) override;
    void Tick(int64_t NowMs) override;

    State CurrentState() const { return FState; }
    bool UsesCrc() const { return FCrc; }

private:
    void request(int64_t NowMs);
    void byte(char C, int64_t NowMs);
    void blockComplete(int64_t NowMs);
    void header(QByteArrayView Payload, int64_t NowMs);
    void data(QByteArrayView Payload, int64_t NowMs);
    void eot(int64_t NowMs);
    // Asks for the block again (NAK), or gives up after too many.
    void refuse(int64_t NowMs);
    void ack(int64_t NowMs);
    void sinkFailed();

    bool ymodem() const { return FProtocol == TTransferProtocol::Ymodem; }

    TTransferProtocol FProtocol;
    TReceiveSink& FSink;
    TBlockReceiveTimes FTimes;
    State FState = State::Request;
    bool FCrc = true;
    int FRequests = 0;        // for the first block of this file
    bool FInFile = false;     // a file has begun and not ended
    bool FHeaderSeen = false; // YMODEM: of this file; the data may come
    uint8_t FExpected = 1;    // the next block's number
    int64_t FLeft = -1;       // of the file, when its size is known
    QByteArray FBlock;        // the block being read, its first byte on
    int FBlockLength = 0;     // of the whole block
    int FTries = 0;           // of the block expected
    int FCans = 0;
    bool FEotNaked = false;
};

#include "transfer/block_sender.h"

#include "transfer/xmodem_frame.h"

#include <QIODevice>

using namespace xmodem;

TBlockSender::TBlockSender(TTransferProtocol Protocol, QList<TSendFile> Files,
                           TBlockSendTimes Times)
    : FProtocol(Protocol), FFiles(std::move(Files)), FTimes(Times) {
    if (FProtocol != TTransferProtocol::Ymodem && FFiles.size() > 1) FFiles.resize(1);
    FProgress.bytesTotal = 0;
    for (const TSendFile& f : FFiles)
        FProgress.bytesTotal += f.size;
    if (!FFiles.isEmpty()) FProgress.fileName = FFiles.front().name;
}

void TBlockSender::Start(int64_t NowMs) {
    FState = State::WaitStart;
    wait(NowMs + FTimes.startMs);
}

void TBlockSender::Received(QByteArrayView Bytes, int64_t NowMs) {
    for (qsizetype i = 0; i < Bytes.size() && !Finished(); ++i) {
        const qsizetype sent = FSentCount;
        byte(Bytes[i], NowMs);
        // What came in the same read as the answer that made something new
        // go out was said before the receiver saw it: a request repeated by
        // a receiver that waited, or the ACK of a block it got twice.
        if (FSentCount != sent) break;
    }
}

void TBlockSender::byte(char C, int64_t NowMs) {
    if (C == CAN) {
        if (++FCans >= 2) fail(TTransferError::PeerCancelled, false);
        return;
    }
    FCans = 0;
    switch (FState) {
    case State::WaitStart:
        if (C != WantCrc && C != NAK) return;
        FCrc = C == WantCrc;
        if (FFiles.isEmpty()) { // nothing to send: an empty batch
            transmit(MakeHeaderBlock({}, 0, -1, FCrc), State::WaitEndAck, NowMs);
            return;
        }
        startFile(NowMs);
        return;
    case State::WaitAck:
        if (C == ACK)
            acknowledged(NowMs);
        else if (C == NAK)
            sendAgain(NowMs);
        return; // a late 'C' from before the block is no answer
    case State::WaitDataStart:
        if (C == WantCrc || C == NAK) sendNext(NowMs);
        return;
    case State::WaitEotAck:
        if (C == ACK) {
            FProgress.filesDone++;
            if (FProtocol != TTransferProtocol::Ymodem) {
                finish();
                return;
            }
            FState = State::WaitNextFile;
            wait(NowMs + FTimes.ackMs);
        } else if (C == NAK) {
            // Receivers ask for the EOT a second time to be sure of it:
            // the first such NAK is no retry.
            if (std::exchange(FEotNaked, true)) ++FProgress.retries;
            transmit(QByteArray(1, EOT), State::WaitEotAck, NowMs);
        }
        return;
    case State::WaitNextFile:
        if (C != WantCrc && C != NAK) return;
        if (++FFile < FFiles.size()) {
            FProgress.fileName = FFiles[FFile].name;
            startFile(NowMs);
        } else {
            transmit(MakeHeaderBlock({}, 0, -1, FCrc), State::WaitEndAck, NowMs);
        }
        return;
    case State::WaitEndAck:
        if (C == ACK) {
            FState = State::Done;
            finish();
        }
        return;
    case State::Done:
        return;
    }
}

void TBlockSender::Tick(int64_t NowMs) {
    if (Finished() || NextDeadline() < 0 || NowMs < NextDeadline()) return;
    switch (FState) {
    case State::WaitStart:
        fail(TTransferError::NoReceiver, false);
        return;
    case State::WaitEndAck:
    case State::WaitNextFile:
        if (FState == State::WaitNextFile && FFile + 1 < FFiles.size()) break;
        // Every file has been acknowledged; a receiver that does not answer
        // the end of the batch has all it needs.
        FState = State::Done;
        finish();
        return;
    default:
        break;
    }
    sendAgain(NowMs);
}

void TBlockSender::startFile(int64_t NowMs) {
    FSent = 0;
    FNumber = 1;
    FEotNaked = false;
    if (FProtocol == TTransferProtocol::Ymodem)
        sendHeader(NowMs);
    else
        sendNext(NowMs);
}

void TBlockSender::sendHeader(int64_t NowMs) {
    const TSendFile& f = FFiles[FFile];
    FHeaderBlock = true;
    FInBlock = 0;
    transmit(MakeHeaderBlock(f.name, f.size, f.modifiedSecs, FCrc), State::WaitAck, NowMs);
}

void TBlockSender::sendNext(int64_t NowMs) {
    const TSendFile& f = FFiles[FFile];
    const int64_t left = f.size - FSent;
    FHeaderBlock = false;
    if (left <= 0) {
        FInBlock = 0;
        transmit(QByteArray(1, EOT), State::WaitEotAck, NowMs);
        return;
    }
    // 1024-byte blocks need CRC; a short rest goes in a short block.
    const bool longBlocks = FProtocol != TTransferProtocol::Xmodem && FCrc;
    const int size = longBlocks && left > ShortBlock ? LongBlock : ShortBlock;
    const QByteArray payload = f.data ? f.data->read(std::min<int64_t>(size, left)) : QByteArray();
    if (payload.isEmpty()) {
        fail(TTransferError::FileError, true,
             f.data ? f.data->errorString() : QStringLiteral("no data"));
        return;
    }
    FInBlock = payload.size();
    transmit(MakeBlock(FNumber, payload, size, FCrc), State::WaitAck, NowMs);
}

void TBlockSender::transmit(const QByteArray& Bytes, State Next, int64_t NowMs) {
    ++FSentCount;
    FLast = Bytes;
    FTries = 0;
    FState = Next;
    send(Bytes);
    wait(NowMs + FTimes.ackMs);
}

void TBlockSender::sendAgain(int64_t NowMs) {
    if (++FTries > FTimes.maxRetries) {
        fail(TTransferError::TooManyRetries, true);
        return;
    }
    ++FProgress.retries;
    send(FLast);
    wait(NowMs + FTimes.ackMs);
}

void TBlockSender::acknowledged(int64_t NowMs) {
    if (FHeaderBlock) {
        // The receiver asks for the data with a 'C' (or NAK) of its own.
        FState = State::WaitDataStart;
        FHeaderBlock = false;
        wait(NowMs + FTimes.ackMs);
        return;
    }
    FSent += FInBlock;
    FProgress.bytesDone += FInBlock;
    FNumber = uint8_t(FNumber + 1);
    sendNext(NowMs);
}

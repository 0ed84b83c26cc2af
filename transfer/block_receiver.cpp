#include "transfer/block_receiver.h"

#include "transfer/xmodem_frame.h"

using namespace xmodem;

TBlockReceiver::TBlockReceiver(TTransferProtocol Protocol, TReceiveSink& Sink,
                               TBlockReceiveTimes Times)
    : FProtocol(Protocol), FSink(Sink), FTimes(Times) {
    FCrc = ymodem() || !FTimes.checksumFirst;
    FExpected = ymodem() ? 0 : 1;
}

void TBlockReceiver::Start(int64_t NowMs) {
    if (!ymodem()) {
        // XMODEM has no header: the one file begins now.
        FInFile = true;
        if (!FSink.BeginFile({}, -1)) return sinkFailed();
    }
    request(NowMs);
}

void TBlockReceiver::request(int64_t NowMs) {
    // XMODEM falls back to checksum blocks when the sender never answers a
    // request for CRC; YMODEM always asks for CRC.
    if (!ymodem() && FRequests >= FTimes.crcRequests) FCrc = false;
    if (FRequests >= FTimes.maxRequests) {
        if (ymodem() && FProgress.filesDone > 0) {
            // The batch's end was never said, but every file it announced
            // came whole.
            FState = State::Done;
            finish();
            return;
        }
        fail(TTransferError::NoSender, true);
        return;
    }
    ++FRequests;
    FState = State::Request;
    send(QByteArray(1, FCrc ? WantCrc : NAK));
    wait(NowMs + FTimes.requestMs);
}

void TBlockReceiver::Received(QByteArrayView Bytes, int64_t NowMs) {
    for (qsizetype i = 0; i < Bytes.size() && !Finished(); ++i) {
        if (FState == State::InBlock) {
            // The rest of the block in one piece.
            const qsizetype n = std::min<qsizetype>(Bytes.size() - i, FBlockLength - FBlock.size());
            FBlock += Bytes.sliced(i, n);
            i += n - 1;
            if (FBlock.size() == FBlockLength)
                blockComplete(NowMs);
            else
                wait(NowMs + FTimes.byteMs);
            continue;
        }
        byte(Bytes[i], NowMs);
    }
}

void TBlockReceiver::byte(char C, int64_t NowMs) {
    if (C == CAN) {
        if (++FCans >= 2) fail(TTransferError::PeerCancelled, false);
        return;
    }
    FCans = 0;
    if (C == SOH || C == STX) {
        FBlock = QByteArray(1, C);
        FBlockLength = 3 + (C == STX ? LongBlock : ShortBlock) + (FCrc ? 2 : 1);
        FState = State::InBlock;
        wait(NowMs + FTimes.byteMs);
    } else if (C == EOT && (FInFile || FHeaderSeen)) {
        eot(NowMs);
    }
    // Anything else between blocks is line noise.
}

void TBlockReceiver::Tick(int64_t NowMs) {
    if (Finished() || NextDeadline() < 0 || NowMs < NextDeadline()) return;
    if (FState == State::Request) return request(NowMs);
    // A block cut short, or none coming: ask again.
    refuse(NowMs);
}

void TBlockReceiver::blockComplete(int64_t NowMs) {
    const uint8_t number = uint8_t(FBlock[1]);
    const uint8_t complement = uint8_t(FBlock[2]);
    const int size = FBlock[0] == STX ? LongBlock : ShortBlock;
    const QByteArrayView payload(FBlock.constData() + 3, size);
    const QByteArrayView check(FBlock.constData() + 3 + size, FBlock.size() - 3 - size);
    bool good = uint8_t(~number) == complement;
    if (good && FCrc) {
        const uint16_t crc = Crc16(payload);
        good = uint8_t(check[0]) == (crc >> 8) && uint8_t(check[1]) == (crc & 0xFF);
    } else if (good) {
        good = uint8_t(check[0]) == Checksum(payload);
    }
    if (!good) return refuse(NowMs);

    if (number == FExpected) {
        if (ymodem() && !FHeaderSeen) return header(payload, NowMs);
        return data(payload, NowMs);
    }
    if (number == uint8_t(FExpected - 1)) {
        // Our ACK went astray and the sender tried again: it is told once more.
        ack(NowMs);
        // A repeated header also wants its request for the data again.
        if (ymodem() && number == 0 && FHeaderSeen) send(QByteArray(1, WantCrc));
        return;
    }
    fail(TTransferError::OutOfStep, true,
         QStringLiteral("block %1 came where %2 was due").arg(number).arg(FExpected));
}

void TBlockReceiver::header(QByteArrayView Payload, int64_t NowMs) {
    const THeader h = ParseHeader(Payload);
    if (h.name.isEmpty()) { // the batch is over
        ack(NowMs);
        FState = State::Done;
        finish();
        return;
    }
    FProgress.fileName = h.name;
    FLeft = h.size;
    if (h.size >= 0) FProgress.bytesTotal = std::max<int64_t>(FProgress.bytesTotal, 0) + h.size;
    FInFile = true;
    if (!FSink.BeginFile(h.name, h.size)) return sinkFailed();
    FHeaderSeen = true;
    FExpected = 1;
    ack(NowMs);
    send(QByteArray(1, WantCrc)); // and now the data
}

void TBlockReceiver::data(QByteArrayView Payload, int64_t NowMs) {
    // A known size cuts the padding off the last block.
    const QByteArrayView keep =
        FLeft >= 0 ? Payload.first(std::min<int64_t>(FLeft, Payload.size())) : Payload;
    if (!keep.isEmpty() && !FSink.WriteFile(keep)) return sinkFailed();
    if (FLeft >= 0) FLeft -= keep.size();
    FProgress.bytesDone += keep.size();
    FExpected = uint8_t(FExpected + 1);
    ack(NowMs);
}

void TBlockReceiver::eot(int64_t NowMs) {
    if (ymodem() && !std::exchange(FEotNaked, true)) {
        // Asked for once more, so that a stray byte cannot end the file.
        send(QByteArray(1, NAK));
        FState = State::Header;
        wait(NowMs + FTimes.blockMs);
        return;
    }
    FInFile = false;
    if (!FSink.EndFile()) return sinkFailed();
    FProgress.filesDone++;
    send(QByteArray(1, ACK));
    if (!ymodem()) {
        FState = State::Done;
        finish();
        return;
    }
    // The next file's header, or the end of the batch.
    FHeaderSeen = false;
    FEotNaked = false;
    FExpected = 0;
    FRequests = 0;
    FTries = 0;
    request(NowMs);
}

void TBlockReceiver::refuse(int64_t NowMs) {
    FBlock.clear();
    if (++FTries > FTimes.maxRetries) return fail(TTransferError::TooManyRetries, true);
    ++FProgress.retries;
    FState = State::Header;
    send(QByteArray(1, NAK));
    wait(NowMs + FTimes.blockMs);
}

void TBlockReceiver::ack(int64_t NowMs) {
    FBlock.clear();
    FTries = 0;
    FRequests = 0;
    FState = State::Header;
    send(QByteArray(1, ACK));
    wait(NowMs + FTimes.blockMs);
}

void TBlockReceiver::sinkFailed() {
    fail(TTransferError::FileError, true, FSink.FileErrorText());
}

/*
 * Hands out a byte array in pieces sized by the pacing and leaves the time for the next piece as a
 * deadline. Start, a due Tick or the awaited prompt runs step, which queues at most one piece and
 * then either finishes or sets a new deadline. While FWaitingPrompt is set, that deadline is the
 * prompt's timeout, so a due Tick fails the transfer instead of sending on.
 */
#include "transfer/plain_sender.h"

namespace {
constexpr int64_t RateStepMs = 20;
constexpr qsizetype MaxSlice = 16 * 1024;
} // namespace

TPlainSender::TPlainSender(QByteArray Data, TPlainPacing Pacing, QByteArray Name)
    : FData(std::move(Data)), FPacing(std::move(Pacing)) {
    noCancelSequence();
    FProgress.bytesTotal = FData.size();
    FProgress.fileName = std::move(Name);
}

void TPlainSender::Start(int64_t NowMs) {
    FRateStart = NowMs;
    step(NowMs);
}

qsizetype TPlainSender::lineEnd(qsizetype From) const {
    for (qsizetype i = From; i < FData.size(); ++i) {
        if (FData[i] == '\n') return i + 1;
        // A CR that is the very last byte ends its line too. In "a\r\nb" the CR at 1 is passed
        // over and the line ends at 3.
        if (FData[i] == '\r' && (i + 1 == FData.size() || FData[i + 1] != '\n')) return i + 1;
    }
    return FData.size();
}

void TPlainSender::step(int64_t NowMs) {
    while (!Finished()) {
        if (FPos >= FData.size()) {
            finish();
            return;
        }
        const qsizetype end = lineEnd(FPos);
        qsizetype n;
        if (FPacing.charDelayMs > 0) {
            n = 1;
        } else if (FPacing.lineDelayMs > 0 || !FPacing.prompt.isEmpty()) {
            n = end - FPos;
        } else {
            n = std::min(FData.size() - FPos, MaxSlice);
        }
        // At 11520 bytes a second the first step may send 20 * 11520 / 1000 = 230 bytes; another
        // step at the same time is allowed 0 and waits 20 ms.
        if (FPacing.bytesPerSecond > 0) {
            // No faster than the line: what the elapsed time allows, and at
            // least a step's worth once the time has come.
            const int64_t allowed =
                (NowMs - FRateStart + RateStepMs) * FPacing.bytesPerSecond / 1000 - FRateSent;
            if (allowed <= 0) {
                wait(NowMs + RateStepMs);
                return;
            }
            if (FPacing.charDelayMs <= 0) n = std::min<qsizetype>(n, allowed);
        }
        send(QByteArrayView(FData).sliced(FPos, n));
        FPos += n;
        FRateSent += n;
        FProgress.bytesDone = FPos;
        const bool lineDone = FPos == end;
        if (lineDone) ++FLines;
        // Tested before the prompt, so that nothing is waited for after the last line.
        if (FPos >= FData.size()) {
            finish();
            return;
        }
        // The prompt takes the place of both delays at a line's end.
        if (lineDone && !FPacing.prompt.isEmpty()) {
            FWaitingPrompt = true;
            FSeen.clear();
            wait(NowMs + FPacing.promptTimeoutMs);
            return;
        }
        int64_t pause = 0;
        if (FPacing.charDelayMs > 0) pause += FPacing.charDelayMs;
        if (lineDone) pause += FPacing.lineDelayMs;
        if (pause > 0) {
            wait(NowMs + pause);
            return;
        }
        // The rest at the next step: the window and the link get their turn.
        wait(NowMs);
        return;
    }
}

void TPlainSender::Received(QByteArrayView Bytes, int64_t NowMs) {
    if (!FWaitingPrompt || Finished()) return;
    // Gathered across calls, because a prompt can arrive split between two of them.
    FSeen += Bytes;
    if (!FSeen.contains(FPacing.prompt)) {
        // Only the tail can still begin the prompt.
        if (FSeen.size() > FPacing.prompt.size()) FSeen = FSeen.right(FPacing.prompt.size() - 1);
        return;
    }
    FWaitingPrompt = false;
    FSeen.clear();
    step(NowMs);
}

void TPlainSender::Tick(int64_t NowMs) {
    if (Finished() || NextDeadline() < 0 || NowMs < NextDeadline()) return;
    if (FWaitingPrompt) {
        fail(TTransferError::NoPrompt, false, QStringLiteral("after line %1").arg(FLines));
        return;
    }
    wait(-1);
    step(NowMs);
}

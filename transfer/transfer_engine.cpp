/*
 * Ends a transfer once: Cancel, LinkLost and fail leave a finished one as it is, so the first
 * outcome stays.
 */
#include "transfer/transfer_engine.h"

#include "transfer/xmodem_frame.h"

void TTransferEngine::Cancel() {
    if (!FFinished) fail(TTransferError::Cancelled, FBlockProtocol);
}

void TTransferEngine::LinkLost() {
    if (!FFinished) fail(TTransferError::LinkLost, false);
}

void TTransferEngine::finish() {
    FFinished = true;
    FDeadline = -1;
}

void TTransferEngine::fail(TTransferError Error, bool CancelPeer, const QString& Detail) {
    if (FFinished) return;
    // Queued before the end; TakeOutput still hands it over afterwards.
    if (CancelPeer && FBlockProtocol) send(xmodem::CancelSequence());
    FError = Error;
    FErrorDetail = Detail;
    finish();
}

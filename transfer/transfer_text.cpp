/*
 * Turns transfer settings, results and peer-given names into short texts. The functions keep no
 * state and depend only on their arguments.
 */
#include "transfer/transfer_text.h"

QString ProtocolName(TTransferProtocol Protocol) {
    switch (Protocol) {
    case TTransferProtocol::Plain:
        return QStringLiteral("Plain");
    case TTransferProtocol::Xmodem:
        return QStringLiteral("XMODEM");
    case TTransferProtocol::Xmodem1K:
        return QStringLiteral("XMODEM-1K");
    case TTransferProtocol::Ymodem:
        return QStringLiteral("YMODEM");
    }
    return QString();
}

// Works on bytes, whatever their encoding. Both separators count on every platform: "a\b/c.txt"
// gives "c.txt", and "dir/" gives an empty name and so the fallback.
QByteArray CleanReceivedName(const QByteArray& Name) {
    QByteArray last = Name;
    const qsizetype cut = std::max(Name.lastIndexOf('/'), Name.lastIndexOf('\\'));
    if (cut >= 0) last = Name.mid(cut + 1);
    QByteArray clean;
    // The cast keeps bytes from 0x80 up, which would compare as negative where char is signed.
    for (const char c : last)
        if (uint8_t(c) >= 0x20 && c != 0x7F) clean += c;
    clean = clean.left(255);
    // Tested after the control characters are gone, since removing one can leave "." or ".."
    // behind.
    if (clean.isEmpty() || clean == "." || clean == "..") return "received.bin";
    return clean;
}

// Blocks false leaves out the retries altogether. 9240 ms reads as "9.2 s".
QByteArray TransferFigures(const TTransferProgress& Progress, int64_t ElapsedMs, bool Blocks) {
    QByteArray text = QByteArray::number(qlonglong(Progress.bytesDone)) + " bytes in " +
                      QByteArray::number(double(ElapsedMs) / 1000.0, 'f', 1) + " s";
    if (!Blocks) return text;
    if (Progress.retries == 0) return text + ", no block sent again";
    return text + ", " + QByteArray::number(Progress.retries) +
           (Progress.retries == 1 ? " block sent again" : " blocks sent again");
}

// Sending tells which side this program is on, so the text can blame the other one; only the retry
// and peer-cancel texts differ by it.
QByteArray TransferErrorText(TTransferError Error, bool Sending) {
    switch (Error) {
    case TTransferError::None:
        return QByteArray();
    case TTransferError::NoReceiver:
        return "the receiver never started";
    case TTransferError::NoSender:
        return "the sender never started";
    case TTransferError::TooManyRetries:
        return Sending ? "too many retries - the receiver kept refusing or not answering"
                       : "too many retries - the blocks kept coming bad or not at all";
    case TTransferError::PeerCancelled:
        return Sending ? "the receiver cancelled" : "the sender cancelled";
    case TTransferError::Cancelled:
        return "cancelled";
    case TTransferError::LinkLost:
        return "the link was lost";
    case TTransferError::FileError:
        return "file error";
    case TTransferError::OutOfStep:
        return "the blocks came out of order";
    case TTransferError::NoPrompt:
        return "the prompt did not come";
    }
    // Reached only by a value outside the enumeration.
    return QByteArray();
}

#pragma once
// What the terminal says about a transfer: the protocol's name, the name a
// received file is stored under, and the lines at its start and its end.

#include "transfer/transfer_engine.h"

#include <QByteArray>
#include <QString>

// "Plain", "XMODEM", "XMODEM-1K", "YMODEM".
QString ProtocolName(TTransferProtocol Protocol);

// A name the sender gave, made safe to store in the chosen folder: only its
// last part (after any "/" or "\"), without control characters, never "."
// or "..", at most 255 bytes; "received.bin" when nothing is left.
QByteArray CleanReceivedName(const QByteArray& Name);

// "1048576 bytes in 9.2 s, 3 blocks sent again" (the last part only for
// block protocols; "no block sent again" for none).
QByteArray TransferFigures(const TTransferProgress& Progress, int64_t ElapsedMs, bool Blocks);

// Why a transfer stopped, in a user's words.
QByteArray TransferErrorText(TTransferError Error, bool Sending);

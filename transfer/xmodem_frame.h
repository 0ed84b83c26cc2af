#pragma once
// The bytes of XMODEM and YMODEM: control characters, the two block sizes,
// the block check (an arithmetic sum or CRC-16/XMODEM), whole blocks, and the
// YMODEM header block that names a file and gives its size.

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

namespace xmodem {

constexpr char SOH = 0x01; // a block of 128 bytes follows
constexpr char STX = 0x02; // a block of 1024 bytes follows
constexpr char EOT = 0x04; // the file is complete
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;    // block refused; at the start: checksum blocks wanted
constexpr char CAN = 0x18;    // two in a row cancel the transfer
constexpr char SUB = 0x1A;    // pads the last block
constexpr char WantCrc = 'C'; // at the start: CRC blocks wanted

constexpr int ShortBlock = 128;
constexpr int LongBlock = 1024;

// What a peer is sent to cancel: more than the two CANs that it needs, so
// that some reach it even when it is reading a block when they come.
QByteArray CancelSequence();

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection.
uint16_t Crc16(QByteArrayView Data);
// The low byte of the sum of all bytes.
uint8_t Checksum(QByteArrayView Data);

// A whole block: SOH or STX by Size (128 or 1024), the block number and its
// complement, Payload padded to Size with Pad, then the CRC (two bytes, high
// first) or the checksum.
QByteArray MakeBlock(uint8_t Number, QByteArrayView Payload, int Size, bool Crc, char Pad = SUB);

// The YMODEM header block (number 0) of one file: its name, NUL, its size in
// decimal and, when known (ModifiedSecs >= 0), a blank and its modification
// time in octal seconds since 1970; 128 bytes unless that does not fit.
// An empty Name makes the block that ends a batch.
QByteArray MakeHeaderBlock(const QByteArray& Name, int64_t Size, int64_t ModifiedSecs, bool Crc);

// What a YMODEM header block's payload says: the name as sent (empty: the
// batch ends) and the size (-1 when it gives none that reads as a number).
struct THeader {
    QByteArray name;
    int64_t size = -1;
};
THeader ParseHeader(QByteArrayView Payload);

} // namespace xmodem

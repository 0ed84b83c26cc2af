/*
 * Builds and reads the byte layout of XMODEM and YMODEM blocks without any transfer state.
 * MakeHeaderBlock lays out its text and leaves the framing to MakeBlock, which picks one of the
 * two checks; ParseHeader takes the bare payload, after the framing is removed.
 */
#include "transfer/xmodem_frame.h"

namespace xmodem {

QByteArray CancelSequence() {
    return QByteArray(8, CAN);
}

uint16_t Crc16(QByteArrayView Data) {
    uint16_t crc = 0;
    for (const char c : Data) {
        // Each byte enters at the top, and eight shifts move it through: a single 0x01 gives
        // 0x0100, then 0x8000 after seven shifts and 0x1021 after the eighth.
        crc ^= uint16_t(uint8_t(c)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

uint8_t Checksum(QByteArrayView Data) {
    uint8_t sum = 0;
    for (const char c : Data)
        sum = uint8_t(sum + uint8_t(c));
    return sum;
}

QByteArray MakeBlock(uint8_t Number, QByteArrayView Payload, int Size, bool Crc, char Pad) {
    QByteArray block;
    // Three bytes go before the data and at most two after it: 133 for a short block with CRC.
    block.reserve(Size + 5);
    block += Size == LongBlock ? STX : SOH;
    block += char(Number);
    block += char(uint8_t(~Number));
    const qsizetype start = block.size();
    block += Payload.first(std::min<qsizetype>(Payload.size(), Size));
    block.append(Size - (block.size() - start), Pad);
    // The check covers the padding but not the three leading bytes. This view points into block,
    // so it must be used up before block grows again.
    const QByteArrayView data(block.constData() + start, Size);
    if (Crc) {
        const uint16_t crc = Crc16(data);
        block += char(crc >> 8);
        block += char(crc & 0xFF);
    } else {
        block += char(Checksum(data));
    }
    return block;
}

QByteArray MakeHeaderBlock(const QByteArray& Name, int64_t Size, int64_t ModifiedSecs, bool Crc) {
    QByteArray payload;
    if (!Name.isEmpty()) {
        payload = Name + '\0' + QByteArray::number(qlonglong(Size));
        if (ModifiedSecs >= 0) payload += ' ' + QByteArray::number(qlonglong(ModifiedSecs), 8);
    }
    // Strictly less, so that a NUL always follows the text in a short block; 128 bytes of text
    // already take the long one.
    const int size = payload.size() < ShortBlock ? ShortBlock : LongBlock;
    return MakeBlock(0, payload, size, Crc, '\0');
}

THeader ParseHeader(QByteArrayView Payload) {
    THeader header;
    const qsizetype nameEnd = Payload.indexOf('\0');
    header.name = Payload.first(nameEnd < 0 ? Payload.size() : nameEnd).toByteArray();
    if (nameEnd < 0) return header;
    qsizetype i = nameEnd + 1;
    int64_t size = 0;
    int digits = 0;
    // Eighteen digits always fit in int64_t. A nineteenth stops the loop on a digit, so the size
    // stays -1, as it does for "12x".
    while (i < Payload.size() && Payload[i] >= '0' && Payload[i] <= '9' && digits < 18) {
        size = size * 10 + (Payload[i] - '0');
        ++digits;
        ++i;
    }
    // A number ends at a blank or NUL; anything else is not a size.
    if (digits > 0 && (i == Payload.size() || Payload[i] == ' ' || Payload[i] == '\0'))
        header.size = size;
    return header;
}

} // namespace xmodem

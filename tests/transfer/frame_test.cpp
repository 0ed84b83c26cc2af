// The bytes of XMODEM and YMODEM blocks, and the names a receiver stores.

#include "transfer/transfer_text.h"
#include "transfer/xmodem_frame.h"

#include <gtest/gtest.h>

using namespace xmodem;

// A CRC of 0 for empty input means the CRC starts from zero. The checksum keeps only the low byte
// of the sum: the nine digits add up to 0x1DD, which leaves 0xDD.
TEST(XmodemFrame, CrcAndChecksumOfKnownData) {
    EXPECT_EQ(Crc16("123456789"), 0x31C3); // the published check value
    EXPECT_EQ(Crc16(""), 0);
    EXPECT_EQ(Checksum("123456789"), uint8_t(0xDD));
    EXPECT_EQ(Checksum(QByteArray(2, char(0xFF))), uint8_t(0xFE)); // the sum wraps
}

TEST(XmodemFrame, BlocksHaveTheirHeaderNumbersPaddingAndCheck) {
    const QByteArray crc = MakeBlock(1, "abc", ShortBlock, true);
    ASSERT_EQ(crc.size(), 3 + 128 + 2);
    // The literal is split so that "abc" is not read as further hex digits of \xFE. 0xFE is the
    // complement of block number 1.
    EXPECT_EQ(crc.left(6), QByteArray("\x01\x01\xFE"
                                      "abc"));
    // Three header bytes and three of payload put the padding at offset 6, and 128 - 3 leaves 125
    // bytes of it.
    EXPECT_EQ(crc.mid(6, 125), QByteArray(125, SUB));
    // The check covers the padded data alone, without the header, and goes out high byte first.
    const uint16_t c = Crc16(crc.mid(3, 128));
    EXPECT_EQ(uint8_t(crc[131]), c >> 8);
    EXPECT_EQ(uint8_t(crc[132]), c & 0xFF);

    const QByteArray sum = MakeBlock(255, "x", ShortBlock, false);
    ASSERT_EQ(sum.size(), 3 + 128 + 1);
    // Number 255 has the complement 0, so the length is passed explicitly to keep the NUL in the
    // expected bytes.
    EXPECT_EQ(sum.left(3), QByteArray("\x01\xFF\x00", 3));
    EXPECT_EQ(uint8_t(sum[131]), Checksum(sum.mid(3, 128)));

    const QByteArray k = MakeBlock(2, QByteArray(1024, 'k'), LongBlock, true);
    ASSERT_EQ(k.size(), 3 + 1024 + 2);
    EXPECT_EQ(k[0], STX);
}

TEST(XmodemFrame, HeaderBlocksSayNameSizeAndTime) {
    const QByteArray h = MakeHeaderBlock("image.bin", 1048576, 8, true);
    ASSERT_EQ(h.size(), 133);
    EXPECT_EQ(h.left(3), QByteArray("\x01\x00\xFF", 3));
    // The size is decimal but the time is octal, so 8 becomes "10". The split literal keeps \0
    // from joining the digit 1 as one octal escape. Its 21 written bytes and its own terminator
    // make 22, so the first byte of NUL padding is compared too.
    EXPECT_EQ(h.mid(3, 22), QByteArray("image.bin\0"
                                       "1048576 10\0",
                                       22));
    // The batch's end: an empty name, all NUL.
    EXPECT_EQ(MakeHeaderBlock({}, 0, -1, true).mid(3, 128), QByteArray(128, '\0'));
    // A name too long for 128 bytes takes a 1024-byte block.
    EXPECT_EQ(MakeHeaderBlock(QByteArray(200, 'n'), 1, -1, true)[0], STX);
}

TEST(XmodemFrame, HeadersAreReadWithTheirSizeWhenThereIsOne) {
    struct Case {
        QByteArray payload;
        QByteArray name;
        int64_t size;
    };
    // A size of -1 means none could be read, which keeps it apart from a real size of 0. Only the
    // first field after the name counts as the size. The explicit lengths keep the embedded NULs.
    const Case cases[] = {
        {QByteArray("a.bin\0"
                    "1025 14712345671 100644 0 1 1025\0",
                    38),
         "a.bin", 1025},
        {QByteArray("a.bin\0"
                    "0\0",
                    8),
         "a.bin", 0},
        {QByteArray("dir/a\0\0", 7), "dir/a", -1}, // no size given
        {QByteArray("a\0"
                    "12x\0",
                    6),
         "a", -1},                       // not a number
        {QByteArray(128, '\0'), "", -1}, // the batch's end
        {QByteArray("nonul"), "nonul", -1},
    };
    for (const Case& c : cases) {
        const THeader h = ParseHeader(c.payload);
        EXPECT_EQ(h.name, c.name) << c.payload.toHex().constData();
        EXPECT_EQ(h.size, c.size) << c.payload.toHex().constData();
    }
}

TEST(ReceivedNames, KeepOnlyTheLastPartWithoutControlCharacters) {
    // Both slash and backslash separate parts, and a last part that is empty or only dots falls
    // back to received.bin. Only the control bytes go, so the printable rest of an escape sequence
    // stays.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"image.bin", "image.bin"},
        {"../../etc/passwd", "passwd"},
        {"C:\\boot\\u-boot.img", "u-boot.img"},
        {"dir/", "received.bin"},
        {"..", "received.bin"},
        {".", "received.bin"},
        {"a\x01\x1b[2Jb\x7F", "a[2Jb"},
        {"", "received.bin"},
        {".hidden", ".hidden"},
        {QByteArray(300, 'n'), QByteArray(255, 'n')},
        {"caf\xE9", "caf\xE9"}, // bytes that are not UTF-8 stay what they are
    };
    for (const auto& [given, stored] : cases)
        EXPECT_EQ(CleanReceivedName(given), stored) << given.toHex().constData();
}

TEST(TransferText, FiguresSayBytesTimeAndBlocksSentAgain) {
    TTransferProgress p;
    p.bytesDone = 1048576;
    p.retries = 3;
    EXPECT_EQ(TransferFigures(p, 9240, true), "1048576 bytes in 9.2 s, 3 blocks sent again");
    p.retries = 1;
    // Tenths are rounded, not cut: 50 ms shows as 0.1 s.
    EXPECT_EQ(TransferFigures(p, 50, true), "1048576 bytes in 0.1 s, 1 block sent again");
    p.retries = 0;
    EXPECT_EQ(TransferFigures(p, 0, true), "1048576 bytes in 0.0 s, no block sent again");
    // With false as the last argument the text about blocks is left out.
    EXPECT_EQ(TransferFigures(p, 1000, false), "1048576 bytes in 1.0 s");
}

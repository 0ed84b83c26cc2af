// The XMODEM and YMODEM receiver against a sender played byte by byte.

#include "transfer/block_receiver.h"
#include "transfer/xmodem_frame.h"

#include <QList>
#include <gtest/gtest.h>

using namespace xmodem;

namespace {

// Keeps in memory what the receiver delivers, so tests can compare names, sizes and bytes. Calls
// must come in the order BeginFile, WriteFile, EndFile, since the last two work on the newest
// entry and an empty list has none.
struct Sink : TReceiveSink {
    struct File {
        QByteArray name;
        // The size the sender announced, kept apart from data so that the two can be compared.
        int64_t size;
        QByteArray data;
        // Set by EndFile alone, so a transfer that breaks off leaves it false.
        bool complete = false;
    };
    QList<File> files;
    // Makes BeginFile fail without adding an entry, to play a store that cannot take the file.
    bool refuse = false;

    bool BeginFile(const QByteArray& Name, int64_t Size) override {
        if (refuse) return false;
        files.append({Name, Size, {}});
        return true;
    }
    bool WriteFile(QByteArrayView Data) override {
        files.back().data += Data;
        return true;
    }
    bool EndFile() override {
        files.back().complete = true;
        return true;
    }
    QString FileErrorText() const override { return QStringLiteral("disk full"); }
};

const QByteArray Ack(1, ACK);
const QByteArray Nak(1, NAK);
const QByteArray Eot(1, EOT);

// Plays the sender. Each helper passes one event to the receiver and returns just the bytes it
// answered with, so an expectation covers a single step. Time is a plain number that moves only in
// after().
class Receiver : public ::testing::Test {
protected:
    // Replaces the receiver but keeps the clock and the sink, so files from an earlier start in
    // the same test are still there unless cleared.
    QByteArray start(TTransferProtocol protocol, TBlockReceiveTimes times = {}) {
        receiver = std::make_unique<TBlockReceiver>(protocol, sink, times);
        receiver->Start(now);
        return receiver->TakeOutput();
    }
    QByteArray say(const QByteArray& bytes) {
        receiver->Received(bytes, now);
        return receiver->TakeOutput();
    }
    // Jumps the whole span and ticks once, so a long wait gives one timeout and not a series of
    // them.
    QByteArray after(int64_t ms) {
        now += ms;
        receiver->Tick(now);
        return receiver->TakeOutput();
    }

    int64_t now = 0;
    // Declared before the receiver, which uses it, and so destroyed after it.
    Sink sink;
    std::unique_ptr<TBlockReceiver> receiver;
};

} // namespace

TEST_F(Receiver, XmodemAsksForCrcBlocksAndKeepsThePadding) {
    EXPECT_EQ(start(TTransferProtocol::Xmodem), "C");
    EXPECT_EQ(say(MakeBlock(1, "hello", 128, true)), Ack);
    // A 1024-byte block is accepted in the middle of a transfer that began with 128-byte ones.
    EXPECT_EQ(say(MakeBlock(2, QByteArray(1024, 'k'), 1024, true)), Ack);
    EXPECT_EQ(say(Eot), Ack);
    EXPECT_TRUE(receiver->Finished());
    EXPECT_EQ(receiver->Error(), TTransferError::None);
    ASSERT_EQ(sink.files.size(), 1);
    // XMODEM sends no file size, so the receiver can't tell padding from data: "hello" keeps its
    // 128 - 5 = 123 SUB bytes.
    EXPECT_EQ(sink.files[0].data, "hello" + QByteArray(123, SUB) + QByteArray(1024, 'k'));
    EXPECT_TRUE(sink.files[0].complete);
    EXPECT_EQ(receiver->Progress().bytesDone, 128 + 1024);
}

TEST_F(Receiver, XmodemFallsBackToChecksumWhenCrcGetsNoAnswer) {
    EXPECT_EQ(start(TTransferProtocol::Xmodem), "C");
    EXPECT_EQ(after(3000), "C");
    EXPECT_EQ(after(3000), "C");
    // Three requests for CRC, at 0, 3000 and 6000 ms, go unanswered; at 9000 ms the receiver asks
    // with NAK for checksum blocks instead.
    EXPECT_EQ(after(3000), Nak);
    EXPECT_FALSE(receiver->UsesCrc());
    EXPECT_EQ(say(MakeBlock(1, "x", 128, false)), Ack);
    EXPECT_EQ(say(Eot), Ack);
    EXPECT_EQ(sink.files[0].data.left(2), QByteArray("x") + SUB);
}

TEST_F(Receiver, BlocksCutOrDamagedAreAskedForAgainAndRepeatsNotStoredTwice) {
    start(TTransferProtocol::Xmodem);
    QByteArray damaged = MakeBlock(1, "one", 128, true);
    // The data starts at byte 3, after the start byte, the number and its complement. Byte 10 is
    // thus inside the data, and the CRC no longer matches.
    damaged[10] = 'X';
    EXPECT_EQ(say(damaged), Nak);
    QByteArray badNumber = MakeBlock(1, "one", 128, true);
    // Byte 2 is the complement of the block number and should be 0xFE for block 1.
    badNumber[2] = 0;
    EXPECT_EQ(say(badNumber), Nak);
    // Half a block, then silence for a second.
    EXPECT_TRUE(say(MakeBlock(1, "one", 128, true).left(50)).isEmpty());
    EXPECT_EQ(after(1000), Nak);
    // One each for the damaged data, the bad number and the cut block.
    EXPECT_EQ(receiver->Progress().retries, 3);
    EXPECT_EQ(say(MakeBlock(1, "one", 128, true)), Ack);
    EXPECT_EQ(say(MakeBlock(1, "one", 128, true)), Ack); // our ACK was lost
    EXPECT_EQ(say(MakeBlock(2, "two", 128, true)), Ack);
    // Two blocks of 128: the repeated block 1 was acknowledged but not written again.
    EXPECT_EQ(sink.files[0].data.size(), 256);
    // A block from nowhere: the transfer cannot go on.
    EXPECT_EQ(say(MakeBlock(5, "five", 128, true)), CancelSequence());
    EXPECT_EQ(receiver->Error(), TTransferError::OutOfStep);
    EXPECT_FALSE(sink.files[0].complete);
}

TEST_F(Receiver, ASenderThatNeverSendsAndOneThatCancels) {
    TBlockReceiveTimes times;
    // Allows the request at the start and one more; the next timeout gives up.
    times.maxRequests = 2;
    EXPECT_EQ(start(TTransferProtocol::Ymodem, times), "C");
    EXPECT_EQ(after(3000), "C");
    EXPECT_EQ(after(3000), CancelSequence());
    EXPECT_EQ(receiver->Error(), TTransferError::NoSender);

    start(TTransferProtocol::Xmodem);
    say(MakeBlock(1, "a", 128, true));
    // Two CANs in a row end the transfer, and nothing is sent back.
    EXPECT_TRUE(say(QByteArray(2, CAN)).isEmpty());
    EXPECT_EQ(receiver->Error(), TTransferError::PeerCancelled);
}

TEST_F(Receiver, TooManyBadBlocksEndTheTransfer) {
    TBlockReceiveTimes times;
    times.maxRetries = 2;
    start(TTransferProtocol::Xmodem, times);
    EXPECT_EQ(after(3000 + 0), "C"); // a second request: none yet
    EXPECT_EQ(say(MakeBlock(1, "a", 128, true)), Ack);
    // The block before this was good, so these are the first retries: two NAKs are allowed and the
    // third silence cancels.
    EXPECT_EQ(after(10000), Nak);
    EXPECT_EQ(after(10000), Nak);
    EXPECT_EQ(after(10000), CancelSequence());
    EXPECT_EQ(receiver->Error(), TTransferError::TooManyRetries);
}

TEST_F(Receiver, YmodemTakesABatchByByteCutToSizeWhateverTheSlices) {
    const QByteArray big = QByteArray(1100, 'y');
    QByteArray stream;
    stream += MakeHeaderBlock("dir/big.bin", 1100, 8, true);
    stream += MakeBlock(1, big.left(1024), 1024, true);
    // The remaining 76 bytes travel in a block of 128. The 52 bytes of padding must be cut off
    // again, using the 1100 from the header.
    stream += MakeBlock(2, big.mid(1024), 128, true);
    // Single bytes, pieces that straddle block borders, and everything at once must give the same
    // answers.
    for (const qsizetype slice : {qsizetype(1), qsizetype(7), stream.size()}) {
        // start() keeps the sink, so the files of the previous round would spoil the count.
        sink.files.clear();
        EXPECT_EQ(start(TTransferProtocol::Ymodem), "C");
        QByteArray answers;
        for (qsizetype i = 0; i < stream.size(); i += slice)
            answers += say(stream.mid(i, slice));
        // The header gets an ACK and a new "C" to ask for the data; the two data blocks get an ACK
        // each.
        EXPECT_EQ(answers, Ack + "C" + Ack + Ack) << slice;
        // The first EOT is asked for again, the second ends the file.
        EXPECT_EQ(say(Eot), Nak);
        EXPECT_EQ(say(Eot), Ack + "C");
        // An empty file: header, EOT at once.
        EXPECT_EQ(say(MakeHeaderBlock("empty", 0, -1, true)), Ack + "C");
        EXPECT_EQ(say(Eot), Nak);
        EXPECT_EQ(say(Eot), Ack + "C");
        // A header without a name ends the batch, so the ACK is not followed by another "C".
        EXPECT_EQ(say(MakeHeaderBlock({}, 0, -1, true)), Ack);
        EXPECT_TRUE(receiver->Finished());
        EXPECT_EQ(receiver->Error(), TTransferError::None);
        ASSERT_EQ(sink.files.size(), 2);
        EXPECT_EQ(sink.files[0].name, "dir/big.bin"); // cleaning is the store's
        EXPECT_EQ(sink.files[0].size, 1100);
        EXPECT_EQ(sink.files[0].data, big);
        EXPECT_EQ(sink.files[1].data, "");
        EXPECT_TRUE(sink.files[1].complete);
        EXPECT_EQ(receiver->Progress().bytesTotal, 1100);
        EXPECT_EQ(receiver->Progress().filesDone, 2);
    }
}

TEST_F(Receiver, YmodemAnswersARepeatedHeaderAndEndsWhenTheBatchEndNeverComes) {
    TBlockReceiveTimes times;
    times.maxRequests = 2;
    start(TTransferProtocol::Ymodem, times);
    const QByteArray header = MakeHeaderBlock("a", 1, -1, true);
    EXPECT_EQ(say(header), Ack + "C");
    // The sender may have missed the first answer, so it gets the same one again and no second
    // file is begun.
    EXPECT_EQ(say(header), Ack + "C");
    EXPECT_EQ(say(MakeBlock(1, "a", 128, true)), Ack);
    say(Eot);
    EXPECT_EQ(say(Eot), Ack + "C");
    EXPECT_EQ(after(3000), "C");
    // With a complete file stored, silence in place of the next header counts as the end of the
    // batch. There is no cancel and no error, unlike silence before the first header.
    EXPECT_TRUE(after(3000).isEmpty());
    EXPECT_TRUE(receiver->Finished());
    EXPECT_EQ(receiver->Error(), TTransferError::None);
    ASSERT_EQ(sink.files.size(), 1);
    EXPECT_EQ(sink.files[0].data, "a");
}

TEST_F(Receiver, AFileThatCannotBeStoredCancels) {
    sink.refuse = true;
    start(TTransferProtocol::Ymodem);
    // The refusal comes at the header, before any data, and is answered with a cancel in place of
    // the ACK.
    EXPECT_EQ(say(MakeHeaderBlock("a", 1, -1, true)), CancelSequence());
    EXPECT_EQ(receiver->Error(), TTransferError::FileError);
    EXPECT_EQ(receiver->ErrorDetail(), "disk full");
}

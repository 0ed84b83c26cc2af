// The XMODEM and YMODEM sender against a receiver played byte by byte.

#include "transfer/block_sender.h"
#include "transfer/xmodem_frame.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace xmodem;

namespace {

// Plays the receiver. make() starts a sender on files held in memory, and say() and after() return
// just what it sends in answer to some bytes or to passing time.
class Sender : public ::testing::Test {
protected:
    // Files of the given contents, named f0, f1, ...
    TBlockSender& make(TTransferProtocol protocol, QList<QByteArray> contents) {
        QList<TSendFile> files;
        for (const QByteArray& c : contents) {
            // The file entry holds a plain pointer; ownership goes to the buffers list two steps
            // below.
            auto* buffer = new QBuffer;
            buffer->setData(c);
            buffer->open(QIODevice::ReadOnly);
            buffers.emplace_back(buffer);
            // The name uses the list's size before the append, so the first file is f0. The -1 is
            // the value the expected header blocks are built with too.
            files.append({"f" + QByteArray::number(files.size()), c.size(), -1, buffer});
        }
        // The tests below rely on these: 60000 ms for the first request, 10000 ms for each later
        // answer, and three retries.
        sender = std::make_unique<TBlockSender>(protocol, files, TBlockSendTimes{60000, 10000, 3});
        sender->Start(now);
        return *sender;
    }
    // The receiver says Bytes; what the sender answers.
    QByteArray say(const QByteArray& bytes) {
        sender->Received(bytes, now);
        return sender->TakeOutput();
    }
    QByteArray after(int64_t ms) {
        now += ms;
        sender->Tick(now);
        return sender->TakeOutput();
    }

    int64_t now = 1000;
    // Declared before the sender, so the buffers it reads from are destroyed after it.
    std::vector<std::unique_ptr<QBuffer>> buffers;
    std::unique_ptr<TBlockSender> sender;
};

} // namespace

TEST_F(Sender, XmodemSendsBlocksAsAskedThenEot) {
    const QByteArray data = QByteArray(200, 'a');
    make(TTransferProtocol::Xmodem, {data});
    EXPECT_TRUE(sender->TakeOutput().isEmpty()); // the receiver asks first
    EXPECT_EQ(say("C"), MakeBlock(1, data.left(128), 128, true));
    // 200 bytes are one full block and 72 bytes more, padded to 128.
    EXPECT_EQ(say(QByteArray(1, ACK)), MakeBlock(2, data.mid(128), 128, true));
    // Block 2 is already out but not counted: progress moves when a block is acknowledged.
    EXPECT_EQ(sender->Progress().bytesDone, 128);
    EXPECT_EQ(say(QByteArray(1, ACK)), QByteArray(1, EOT));
    EXPECT_TRUE(say(QByteArray(1, ACK)).isEmpty());
    EXPECT_TRUE(sender->Finished());
    EXPECT_EQ(sender->Error(), TTransferError::None);
    // The real size and not 256, so padding is left out.
    EXPECT_EQ(sender->Progress().bytesDone, 200);
    EXPECT_EQ(sender->Progress().retries, 0);
}

TEST_F(Sender, ANakAtTheStartAsksForChecksumBlocksAndLongBlocksFallBack) {
    make(TTransferProtocol::Xmodem1K, {QByteArray(1500, 'b')});
    // Checksum mode also gives up the 1024-byte blocks, so the first block takes only 128 of the
    // 1500 bytes.
    EXPECT_EQ(say(QByteArray(1, NAK)), MakeBlock(1, QByteArray(128, 'b'), 128, false));
    EXPECT_FALSE(sender->UsesCrc());
}

TEST_F(Sender, Xmodem1KUsesLongBlocksAndAShortOneForASmallRest) {
    const QByteArray data = QByteArray(1100, 'c');
    make(TTransferProtocol::Xmodem1K, {data});
    EXPECT_EQ(say("C"), MakeBlock(1, data.left(1024), 1024, true));
    // 1100 - 1024 leaves 76 bytes, which fit a short block.
    EXPECT_EQ(say(QByteArray(1, ACK)), MakeBlock(2, data.mid(1024), 128, true));
}

TEST_F(Sender, RequestsThatWaitedAreNotAnswersToTheFirstBlock) {
    make(TTransferProtocol::Xmodem, {"x"});
    // A receiver that asked three times before the transfer began.
    EXPECT_EQ(say("CCC"), MakeBlock(1, "x", 128, true));
    // A "C" that arrives after the block went out is an old request too; it causes no repeat and
    // is not counted as a retry.
    EXPECT_TRUE(say("C").isEmpty());
    EXPECT_EQ(sender->Progress().retries, 0);
}

TEST_F(Sender, NakOrSilenceSendsTheBlockAgainUntilTooManyRetries) {
    make(TTransferProtocol::Xmodem, {"x"});
    const QByteArray block = say("C");
    EXPECT_EQ(say(QByteArray(1, NAK)), block);
    // One millisecond short of the 10000, counted from the repeat that the NAK caused.
    EXPECT_TRUE(after(9999).isEmpty());
    EXPECT_EQ(after(1), block);
    EXPECT_EQ(after(10000), block);
    // One for the NAK and two for the silences, which reaches the limit of three.
    EXPECT_EQ(sender->Progress().retries, 3);
    // The fourth repeat is one too many: the receiver is told.
    EXPECT_EQ(after(10000), CancelSequence());
    EXPECT_EQ(sender->Error(), TTransferError::TooManyRetries);
}

TEST_F(Sender, AReceiverThatNeverAsksIsSaidAndTheBytesBeforeItIgnored) {
    make(TTransferProtocol::Ymodem, {"x"});
    EXPECT_TRUE(say("hello\r\n").isEmpty());
    EXPECT_TRUE(after(59999).isEmpty());
    EXPECT_FALSE(sender->Finished());
    // 59999 + 1 makes the full 60000 from the start, so the stray bytes did not extend the wait.
    // Nothing is sent on giving up, not even a cancel.
    EXPECT_TRUE(after(1).isEmpty());
    EXPECT_EQ(sender->Error(), TTransferError::NoReceiver);
}

TEST_F(Sender, TwoCansCancelAndOneDoesNot) {
    make(TTransferProtocol::Xmodem, {"x"});
    say("C");
    say(QByteArray(1, CAN));
    EXPECT_FALSE(sender->Finished());
    // The NAK breaks the run, so the next CAN counts as the first again.
    say(QByteArray(1, NAK));
    say(QByteArray(1, CAN));
    EXPECT_FALSE(sender->Finished());
    // The two CANs come in separate calls, so the count has to last from one call to the next.
    EXPECT_TRUE(say(QByteArray(1, CAN)).isEmpty());
    EXPECT_EQ(sender->Error(), TTransferError::PeerCancelled);
}

TEST_F(Sender, TheUserCancelsWithTheCancelSequence) {
    make(TTransferProtocol::Xmodem, {"x"});
    say("C");
    sender->Cancel();
    EXPECT_EQ(sender->TakeOutput(), CancelSequence());
    EXPECT_EQ(sender->Error(), TTransferError::Cancelled);
}

TEST_F(Sender, YmodemSendsABatchWithHeadersAndEndsWithAnEmptyOne) {
    const QByteArray first = QByteArray(1030, 'd');
    make(TTransferProtocol::Ymodem, {first, ""});
    const QByteArray ack(1, ACK);
    EXPECT_EQ(say("C"), MakeHeaderBlock("f0", 1030, -1, true));
    // In YMODEM the header's ACK alone does not release the data; the receiver must follow it with
    // a "C".
    EXPECT_TRUE(say(ack).isEmpty()); // the data waits for its own request
    EXPECT_EQ(say("C"), MakeBlock(1, first.left(1024), 1024, true));
    // The last 6 of the 1030 bytes go in a 128-byte block.
    EXPECT_EQ(say(ack), MakeBlock(2, first.mid(1024), 128, true));
    EXPECT_EQ(say(ack), QByteArray(1, EOT));
    // Receivers ask for the EOT a second time to be sure: no retry.
    EXPECT_EQ(say(QByteArray(1, NAK)), QByteArray(1, EOT));
    // The next header also waits for a "C".
    EXPECT_TRUE(say(ack).isEmpty());
    EXPECT_EQ(sender->Progress().filesDone, 1);
    // The empty file: its header, then at once its EOT.
    EXPECT_EQ(say("C"), MakeHeaderBlock("f1", 0, -1, true));
    // ACK and "C" may come together. With no data to send, the request is answered with EOT.
    EXPECT_EQ(say(ack + "C"), QByteArray(1, EOT));
    EXPECT_TRUE(say(ack).isEmpty());
    EXPECT_EQ(say("C"), MakeHeaderBlock({}, 0, -1, true));
    say(ack);
    EXPECT_TRUE(sender->Finished());
    EXPECT_EQ(sender->Error(), TTransferError::None);
    EXPECT_EQ(sender->Progress().bytesDone, 1030);
    EXPECT_EQ(sender->Progress().filesDone, 2);
    // Stays 0 although the first file's EOT was sent twice.
    EXPECT_EQ(sender->Progress().retries, 0);
}

TEST_F(Sender, AReceiverSilentAtTheBatchsEndHasItAll) {
    make(TTransferProtocol::Ymodem, {"z"});
    const QByteArray ack(1, ACK);
    say("C");
    say(ack + "C");
    say(ack);                            // EOT goes
    say(ack);                            // and is acknowledged
    // Every file has been acknowledged by now, so the timeout ends the batch as a success and not
    // as a missing answer.
    EXPECT_TRUE(after(10000).isEmpty()); // no request for the next header
    EXPECT_TRUE(sender->Finished());
    EXPECT_EQ(sender->Error(), TTransferError::None);
}

// Sending on a serial port: a pty pair stands in for the device on COM3, and
// a thread of the test plays the device reading what arrives at its pace.

#include "serial/serial32.h"
#include "tests/session/session_fixture.h"
#include "tests/support/pty_pair.h"

#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <thread>

namespace {

enum class Pace {
    FlatOut,   // reads whatever is there
    Steady,    // 2000 bytes every 10 ms
    StopAndGo, // 40,000 bytes flat out, then nothing for 600 ms (XOFF first with XON/XOFF)
};

const char* paceName(Pace pace) {
    switch (pace) {
    case Pace::FlatOut:
        return "flat out";
    case Pace::Steady:
        return "steady";
    case Pace::StopAndGo:
        return "stop and go";
    }
    return "?";
}

// The device: reads count bytes in a thread of its own, at its pace; gives
// up after 30 s.
class Device {
public:
    Device(PtyPair& pty, Pace pace, bool xoff, qsizetype count)
        : pty_(pty), pace_(pace), xoff_(xoff), count_(count), thread_([this] { run(); }) {}
    ~Device() { thread_.join(); }
    const QByteArray& got() const { return got_; }
    bool done() const { return done_; }

private:
    void run() {
        QElapsedTimer timer;
        timer.start();
        qsizetype sinceStop = 0;
        while (got_.size() < count_ && timer.elapsed() < 30000) {
            const qsizetype before = got_.size();
            switch (pace_) {
            case Pace::FlatOut:
                got_ += pty_.receive(int(count_ - got_.size()), 50);
                break;
            case Pace::Steady:
                got_ += pty_.receiveAtMost(2000);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                break;
            case Pace::StopAndGo:
                if (sinceStop >= 40000) {
                    if (xoff_) pty_.send("\x13");
                    std::this_thread::sleep_for(std::chrono::milliseconds(600));
                    if (xoff_) pty_.send("\x11");
                    sinceStop = 0;
                }
                got_ += pty_.receive(int(std::min(count_ - got_.size(), 40000 - sinceStop)), 50);
                break;
            }
            sinceStop += got_.size() - before;
        }
        done_ = true;
    }

    PtyPair& pty_;
    Pace pace_;
    bool xoff_;
    qsizetype count_;
    QByteArray got_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class SerialSend : public SessionTest {
protected:
    SerialSend() {
        QObject::connect(&session, &TLinkSession::SendLost,
                         [this](const TSendLoss& loss) { losses.append(loss); });
    }

    void open(eFlowControl flow) {
        TConnectionRequest r;
        r.page = 0;
        r.portText = "3";
        r.baudText = "115200";
        r.dataBitsIndex = 1;
        r.flowIndex = int(flow);
        ASSERT_EQ(session.Open(r), TOpenResult::Opened);
    }

    PtyPair device{3};
    QList<TSendLoss> losses;
};

TEST_F(SerialSend, EveryByteArrivesInOrderAtEveryPaceWithEveryFlowControlAndPieceSize) {
    // More than the port's queue and the pty's buffer hold together: pieces
    // wait for room while the device reads, longer in all than the port's
    // time-out, and never lose a byte.
    const qsizetype total = 100 * 1024;
    const QByteArray sent = StreamBytes(0, total);
    for (const eFlowControl flow : {fcNone, fcRTS_CTS, fcXON_XOF}) {
        for (const Pace pace : {Pace::FlatOut, Pace::Steady, Pace::StopAndGo}) {
            for (const qsizetype piece : {qsizetype(200), total}) {
                const std::string name = std::string(paceName(pace)) + ", flow " +
                                         std::to_string(int(flow)) + ", pieces of " +
                                         std::to_string(piece);
                open(flow);
                session.ResetCounters();
                {
                    Device reader(device, pace, flow == fcXON_XOF, total);
                    for (qsizetype at = 0; at < total; at += piece)
                        session.TransmitText(sent.mid(at, piece));
                    EXPECT_EQ(session.TxCount(), total) << name;
                    EXPECT_TRUE(WaitUntil([&] { return reader.done(); }, 40000)) << name;
                    EXPECT_EQ(reader.got().size(), total) << name;
                    EXPECT_EQ(FirstStreamMismatch(reader.got()), -1) << name;
                }
                session.Close(); // nothing left to send: nothing said
                EXPECT_TRUE(losses.isEmpty()) << name;
                losses.clear();
            }
        }
    }
}

TEST_F(SerialSend, ADeviceThatTakesNothingForTheTimeOutLosesWhatWaitsSaidOnceWithTheTrueCount) {
    struct Case {
        eFlowControl flow;
        TSendLossCause cause;
    } cases[] = {
        {fcNone, TSendLossCause::DeviceSilent}, // the pty fills up, nobody reads
        {fcXON_XOF, TSendLossCause::FlowHeld},  // the device said XOFF
    };
    const QByteArray sent = StreamBytes(0, 100 * 1024);
    for (const Case& c : cases) {
        open(c.flow);
        device.receiveNow();
        if (c.flow == fcXON_XOF) {
            device.send("\x13");
            RunEventLoop(100); // the line has taken the XOFF in by now
        }
        QElapsedTimer timer;
        timer.start();
        session.TransmitText(sent); // waits for room until the port gives up
        EXPECT_GE(timer.elapsed(), qint64(TSerial32::SendTimeoutMs)) << c.flow;
        RunEventLoop(600); // no second line
        ASSERT_EQ(losses.size(), 1) << c.flow;
        const TSendLoss loss = losses.takeFirst();
        EXPECT_EQ(loss.port, 3);
        EXPECT_EQ(loss.cause, c.cause) << c.flow;
        EXPECT_EQ(loss.timeoutMs, TSerial32::SendTimeoutMs);
        // What the device got, once it reads again, and what was said to be
        // lost, make up what was sent: its start, in order, and the rest.
        if (c.flow == fcXON_XOF) device.send("\x11");
        QByteArray got;
        for (QByteArray more; !(more = device.receive(sent.size(), 300)).isEmpty();)
            got += more;
        EXPECT_EQ(FirstStreamMismatch(got), -1) << c.flow;
        EXPECT_EQ(got.size() + qsizetype(loss.bytes), sent.size()) << c.flow;
        if (c.flow == fcXON_XOF) {
            EXPECT_EQ(got, "") << "XOFF held everything back";
        }

        // The port takes sends again, with a fresh time-out.
        session.TransmitText("ok");
        EXPECT_EQ(device.receive(2), "ok") << c.flow;
        EXPECT_TRUE(losses.isEmpty());
    }
}

TEST_F(SerialSend, SendsMadeWhileOneWaitsGoAfterItUpToTheLimitAndBeyondItAreRefusedAloud) {
    open(fcNone);
    const QByteArray first = StreamBytes(0, 150 * 1024);
    const QByteArray second(40 * 1024, 'B');
    const QByteArray third(30 * 1024, 'C'); // 70 KiB would wait behind the first
    int waits = 0;
    QObject::connect(&session, &TLinkSession::SendWaits, [&] { ++waits; });
    bool sentBehind = false;
    QTimer::singleShot(50, [&] {
        // A function key, say, pressed while the first send waits.
        session.TransmitText(second);
        session.TransmitText(third);
        sentBehind = true;
    });
    Device reader(device, Pace::Steady, false, first.size() + second.size());
    session.TransmitText(first);
    EXPECT_TRUE(sentBehind); // the window answered while the send waited
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(WaitUntil([&] { return reader.done(); }, 40000));
    EXPECT_TRUE(reader.got() == first + second);
    ASSERT_EQ(losses.size(), 1);
    EXPECT_EQ(losses[0].cause, TSendLossCause::QueueFull);
    EXPECT_EQ(losses[0].bytes, uint32_t(third.size()));
    EXPECT_EQ(session.TxCount(), first.size() + second.size() + third.size());
    EXPECT_EQ(device.receive(1, 200), "");
}

TEST(SendLossText, SaysHowManyBytesAndWhy) {
    struct Case {
        TSendLoss loss;
        const char* text;
    } cases[] = {
        {{3, 376, TSendLossCause::FlowHeld, 1010},
         "COM3: 376 bytes not sent - flow control held them back for 1.01 s"},
        {{3, 1, TSendLossCause::DeviceSilent, 1000},
         "COM3: 1 byte not sent - the device took nothing for 1 s"},
        {{9, 70, TSendLossCause::DeviceSilent, 2500},
         "COM9: 70 bytes not sent - the device took nothing for 2.5 s"},
        {{1, 5, TSendLossCause::Closed, 0},
         "COM1: 5 bytes not sent - the port closed before the device took them"},
        {{1, 5, TSendLossCause::DeviceGone, 0}, "COM1: 5 bytes not sent - the device went away"},
        {{2, 200, TSendLossCause::QueueFull, 0},
         "COM2: 200 bytes not sent - the send queue is full"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendLossText(c.loss), c.text);
}

} // namespace

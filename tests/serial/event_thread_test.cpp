// The comm event thread of TSerial32: its hand-offs, their masks, its start
// and stop, and what ends it.
#include "tests/serial/serial32_fixture.h"
#include "tests/support/cpu_time.h"

#include <QCoreApplication>
#include <QThread>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

class CountingSerial : public TSerial32 {
public:
    using TSerial32::TSerial32;
    int rx = 0;

protected:
    void DoRxData() override { ++rx; }
};

} // namespace

class EventThreadTest : public SerialTest {
protected:
    void SetUp() override {
        serial.SetOnRxData([this](QObject* sender) {
            ++rx;
            rxSender = sender;
            rxThread = QThread::currentThread();
        });
        serial.SetOnTxEmpty([this](QObject*) { ++tx; });
    }
    // A received byte is handed to the GUI thread.
    void sendAndWaitRx(const QByteArray& bytes) {
        const int before = rx;
        pty.send(bytes);
        ASSERT_TRUE(waitWithEvents([&] { return rx > before; }));
    }

    int rx = 0;
    int tx = 0;
    QObject* rxSender = nullptr;
    QThread* rxThread = nullptr;
};

TEST_F(EventThreadTest, EventsArriveOnTheGuiThreadFromTheComponent) {
    openAndWaitReady();
    sendAndWaitRx("a");
    EXPECT_EQ(rxSender, &serial);
    EXPECT_EQ(rxThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(serial.RxWaiting(), 1); // the thread reads nothing
    serial.WriteByte('b');
    ASSERT_TRUE(waitWithEvents([&] { return tx == 1; }));
}

TEST_F(EventThreadTest, ADescendantsOverrideReceivesTheEvents) {
    CountingSerial counting(nullptr);
    counting.SetPort(1);
    counting.SetOnRxData([](QObject*) { ADD_FAILURE() << "the override was bypassed"; });
    counting.SetActive(true);
    ASSERT_TRUE(waitWithEvents([&] { return CommWaitOutstanding(counting.ComHandle()); }));
    pty.send("x");
    EXPECT_TRUE(waitWithEvents([&] { return counting.rx == 1; }));
}

TEST_F(EventThreadTest, TheThreadRunsWhileOpenAndACallbackIsAssigned) {
    EXPECT_FALSE(serial.EventThread()); // assigned while closed: no thread yet
    openAndWaitReady();
    const TThreadRef<TEventThread> first = serial.EventThread();
    ASSERT_TRUE(first);

    serial.SetOnRxData(serial.OnRxData()); // re-primed, the same thread
    EXPECT_TRUE(serial.EventThread().SameThread(first));

    serial.SetOnRxData({});
    EXPECT_TRUE(serial.EventThread()); // OnTxEmpty is still assigned
    serial.SetOnTxEmpty({});
    EXPECT_FALSE(serial.EventThread());
    EXPECT_TRUE(first.Finished());
    pty.send("q");
    ASSERT_TRUE(waitWithEvents([&] { return serial.RxWaiting() == 1; }));

    serial.SetOnRxData([this](QObject*) { ++rx; });
    ASSERT_TRUE(serial.EventThread());
    EXPECT_FALSE(serial.EventThread().SameThread(first));
    waitReady();
    sendAndWaitRx("r");
}

TEST_F(EventThreadTest, BothEventsAtOnceCallNeitherHandler) {
    openAndWaitReady();
    pty.send("1");
    // The GUI thread does not run the hand-off yet; meanwhile a byte is sent
    // and another received, with no wait outstanding: both are kept together.
    ASSERT_TRUE(waitWithoutEvents([&] { return serial.RxWaiting() == 1; }));
    serial.WriteByte('w');
    pty.send("2");
    ASSERT_TRUE(waitWithoutEvents([&] { return serial.RxWaiting() == 2; }));
    ASSERT_EQ(rx, 0);
    // The first hand-off runs; the next wait ends at once with mask 5, and
    // only then is a wait outstanding again.
    ASSERT_TRUE(waitWithEvents([&] { return rx == 1 && CommWaitOutstanding(serial.ComHandle()); }));
    sendAndWaitRx("3");
    EXPECT_EQ(rx, 2);
    EXPECT_EQ(tx, 0);
    EXPECT_EQ(pty.receive(1), "w");
}

TEST_F(EventThreadTest, AnEmptyMaskCallsNoHandlerAndANewWaitIsIssued) {
    openAndWaitReady();
    ASSERT_TRUE(SetCommMask(serial.ComHandle(), EV_RXCHAR | EV_TXEMPTY)); // ends the wait: mask 0
    waitReady();
    EXPECT_EQ(rx + tx, 0);
    sendAndWaitRx("z");
    EXPECT_EQ(rx, 1);
}

TEST_F(EventThreadTest, ClosingWithAHandOffInFlightRunsItAndDoesNotLockUp) {
    openAndWaitReady();
    pty.send("h");
    ASSERT_TRUE(waitWithoutEvents([&] { return serial.RxWaiting() == 1; }));
    ASSERT_EQ(rx, 0);
    const TThreadRef<TEventThread> thread = serial.EventThread();
    serial.SetActive(false); // StopEventThread serves the hand-off while it waits
    EXPECT_EQ(rx, 1);
    EXPECT_FALSE(serial.Active());
    EXPECT_TRUE(thread.Finished());
    EXPECT_TRUE(pty.isFree());
}

TEST_F(EventThreadTest, DestroyingWithAHandOffInFlightCallsNothingBack) {
    int calls = 0;
    auto owned = std::make_unique<TSerial32>(nullptr);
    owned->SetOnRxData([&](QObject*) { ++calls; });
    owned->SetActive(true);
    ASSERT_TRUE(waitWithEvents([&] { return CommWaitOutstanding(owned->ComHandle()); }));
    pty.send("d");
    ASSERT_TRUE(waitWithoutEvents([&] { return owned->RxWaiting() == 1; }));
    owned.reset();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(pty.isFree());
}

TEST_F(EventThreadTest, AHandlerThatClosesThePortDoesNotLockUp) {
    serial.SetOnRxData([this](QObject*) {
        ++rx;
        serial.SetActive(false);
    });
    openAndWaitReady();
    const TThreadRef<TEventThread> thread = serial.EventThread();
    sendAndWaitRx("c");
    EXPECT_FALSE(serial.Active());
    EXPECT_TRUE(waitWithEvents([&] { return thread.Finished(); }));
    EXPECT_TRUE(pty.isFree());
    serial.SetActive(true); // and it opens again
    EXPECT_TRUE(serial.Active());
}

TEST_F(EventThreadTest, AHandlerThatReopensThePortWhileACloseWaitsLeavesWhatWasAsked) {
    // The handler changes a setting that reopens the port; it runs inside the
    // close's wait for the event thread. Whatever the handler did, the close
    // (or the reopen) that was asked for is what holds afterwards, and no
    // thread is left running on a handle that is gone.
    for (const bool reopen : {false, true}) {
        SCOPED_TRACE(reopen ? "SetActive(true)" : "SetActive(false)");
        std::vector<TThreadRef<TEventThread>> threads;
        serial.SetOnRxData([&](QObject*) {
            ++rx;
            serial.SetRxQueueSize(serial.RxQueueSize()); // reopens an open port
            threads.push_back(serial.EventThread());
        });
        openAndWaitReady();
        threads.push_back(serial.EventThread());
        const int before = rx;
        pty.send("r");
        ASSERT_TRUE(waitWithoutEvents([&] { return serial.RxWaiting() == 1; }));
        serial.SetActive(reopen); // serves the hand-off while it waits
        EXPECT_EQ(rx, before + 1);
        EXPECT_EQ(serial.Active(), reopen);
        for (const TThreadRef<TEventThread>& thread : threads)
            EXPECT_TRUE(thread.Finished() || serial.EventThread().SameThread(thread));
        EXPECT_EQ(pty.isFree(), !reopen);

        const double cpuBefore = cpuSeconds();
        QTest::qWait(500);
        EXPECT_LT(cpuSeconds() - cpuBefore, 0.25); // nothing spins
        serial.SetOnRxData([this](QObject*) { ++rx; });
        if (reopen) {
            waitReady();
            sendAndWaitRx("s"); // the reopened port still reports
        }
        serial.SetActive(false);
        EXPECT_TRUE(pty.isFree());
    }
}

TEST_F(EventThreadTest, AHandlerThatRaisesAnErrorEndsTheRunUntilTheNextOpen) {
    serial.SetOnRxData([this](QObject*) {
        ++rx;
        throw std::runtime_error("handler failed");
    });
    openAndWaitReady();
    const TThreadRef<TEventThread> thread = serial.EventThread();
    sendAndWaitRx("e");
    ASSERT_TRUE(waitWithEvents([&] { return thread.Finished(); }));
    EXPECT_TRUE(boxes.requests().isEmpty()); // the error ends the thread, nothing else

    pty.send("f");
    ASSERT_TRUE(waitWithEvents([&] { return serial.RxWaiting() == 2; }));
    QTest::qWait(150);
    EXPECT_EQ(rx, 1);
    serial.SetOnTxEmpty({}); // re-priming a thread that is gone touches nothing
    EXPECT_TRUE(serial.EventThread().SameThread(thread));

    serial.SetActive(false); // returns at once
    serial.SetOnRxData([this](QObject*) { ++rx; });
    openAndWaitReady();
    EXPECT_FALSE(serial.EventThread().SameThread(thread));
    sendAndWaitRx("g");
    EXPECT_EQ(rx, 2);
}

TEST_F(EventThreadTest, AnUnpluggedAdapterIsReportedOnceAndSpinsNothing) {
    openAndWaitReady();
    sendAndWaitRx("ab");
    pty.unplug();
    ASSERT_TRUE(
        waitWithEvents([&] { return serial.RxWaiting() == 2 && serial.ErrorCode() == CE_IOE; }));
    EXPECT_EQ(serial.RxWaiting(), 2);
    EXPECT_EQ(serial.ErrorCode(), 0u);
    uint8_t a = 0, b = 0, c = 0;
    EXPECT_TRUE(serial.ReadByte(a) && serial.ReadByte(b));
    EXPECT_FALSE(serial.ReadByte(c));
    EXPECT_EQ(a, 'a');
    EXPECT_EQ(b, 'b');

    const double before = cpuSeconds();
    QTest::qWait(600);
    EXPECT_LT(cpuSeconds() - before, 0.25);
    QElapsedTimer timer;
    timer.start();
    serial.WriteByte('x'); // fails at once
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_TRUE(serial.Active());

    serial.SetActive(true); // the device is gone: the reopen fails quietly
    EXPECT_FALSE(serial.Active());
    EXPECT_EQ(serial.ErrorCode(), 2u);
    EXPECT_TRUE(boxes.requests().isEmpty());
}

// The thread object: hand-offs to the GUI thread, waiting, disposal.
#include "platform/comm/threads.h"
#include "tests/support/serial_wait.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A thread whose run is a lambda supplied by the test. Set the fields before Resume, because
// Execute reads them on the new thread without a lock.
class Runner : public TThread {
public:
    std::function<void(Runner&)> body;
    // The destructor writes through this pointer, so the flag must outlive the object.
    std::atomic<bool>* disposed = nullptr;
    bool freeOnEnd = false;

    ~Runner() override {
        if (disposed) *disposed = true;
    }
    using TThread::Synchronize;

protected:
    void Execute() override {
        FreeOnTerminate = freeOnEnd;
        if (body) body(*this);
    }
};

} // namespace

TEST(Threads, SynchronizeRunsOnTheGuiThreadAndWaitsForIt) {
    Runner thread;
    std::atomic<int> stage{0};
    QThread* ranOn = nullptr;
    thread.body = [&](Runner& self) {
        stage = 1;
        // ranOn can be a plain pointer because the hand-off writes it on the GUI thread, which is
        // also where the test reads it.
        self.Synchronize([&] { ranOn = QThread::currentThread(); });
        stage = 2;
    };
    thread.Resume();
    // Waiting without events lets the run reach the hand-off while nothing can serve it yet.
    ASSERT_TRUE(waitWithoutEvents([&] { return stage == 1; }));
    // Without the event loop the hand-off waits, and so does the thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A Synchronize that returned early would already have let the run set stage to 2.
    EXPECT_EQ(stage, 1);
    EXPECT_EQ(ranOn, nullptr);
    ASSERT_TRUE(waitWithEvents([&] { return stage == 2; }));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    thread.WaitFor();
}

TEST(Threads, AnErrorInAHandOffIsRaisedInTheThread) {
    Runner thread;
    std::atomic<bool> caught{false};
    thread.body = [&](Runner& self) {
        try {
            self.Synchronize([] { throw std::runtime_error("handler failed"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
    };
    thread.Resume();
    thread.WaitFor(); // on the GUI thread: serves the hand-off while waiting
    EXPECT_TRUE(caught);
}

TEST(Threads, WaitForServesAHandOffInFlight) {
    Runner thread;
    std::atomic<bool> entered{false};
    std::atomic<bool> handedOff{false};
    thread.body = [&](Runner& self) {
        entered = true;
        self.Synchronize([&] { handedOff = true; });
    };
    thread.Resume();
    ASSERT_TRUE(waitWithoutEvents([&] { return entered.load(); }));
    // Asking the run to end must not drop a hand-off that is queued or about to be: WaitFor still
    // has to serve it.
    thread.Terminate();
    thread.WaitFor();
    EXPECT_TRUE(handedOff);
}

TEST(Threads, TerminateBeforeTheRunStillRunsIt) {
    Runner thread;
    std::atomic<bool> sawTerminated{false};
    thread.body = [&](Runner& self) { sawTerminated = self.Terminated(); };
    // Terminate only raises a flag for the body to look at; Resume must still start the run, or
    // sawTerminated stays false.
    thread.Terminate();
    thread.Resume();
    thread.WaitFor();
    EXPECT_TRUE(sawTerminated);
}

TEST(Threads, ARunThatFreesItsObjectLeavesItsReferenceSafe) {
    std::atomic<bool> disposed{false};
    auto* thread = new Runner;
    thread->freeOnEnd = true;
    thread->disposed = &disposed;
    thread->body = [](Runner& self) {
        // The error is raised again in the run and nothing in body or Execute catches it, so the
        // object must be disposed of after a run that ends by an exception too.
        self.Synchronize([] { throw std::runtime_error("ends the run"); });
    };
    // The reference is made before the run starts, since after Resume the object may free itself
    // at any moment and the raw pointer can no longer be used.
    TThreadRef<Runner> ref(thread);
    ref.Resume();
    ASSERT_TRUE(waitWithEvents([&] { return ref.Finished(); }));
    EXPECT_TRUE(disposed);
    // Everything on the reference returns at once and touches nothing freed.
    ref.Terminate();
    ref.WaitFor();
    ref.Resume();
    // Use reports false and must not call the function once the object is gone.
    EXPECT_FALSE(ref.Use([](Runner&) { ADD_FAILURE() << "used a disposed thread"; }));
}

TEST(Threads, AWaitFromInsideTheThreadsOwnHandOffDoesNotLockUp) {
    Runner thread;
    thread.body = [&](Runner& self) {
        self.Synchronize([&] {
            self.Terminate();
            self.WaitFor(); // the run cannot end before this returns
        });
    };
    thread.Resume();
    thread.WaitFor();
    EXPECT_TRUE(thread.Terminated());
}

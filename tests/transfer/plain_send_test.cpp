// The paced plain send against a console on a pty pair: one that is busy
// after each line and loses what comes meanwhile, as a bootloader running a
// command does, and one that prints its prompt when it is ready again.

#include "serial/serial32.h"
#include "tests/support/pty_pair.h"
#include "tests/transfer/transfer_fixture.h"

#include <atomic>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// Reads the far side in a thread of its own. After each line it is busy for
// BusyMs; what came meanwhile is lost. With a prompt, it prints it once it is
// ready again.
class Console {
public:
    Console(int fd, int busyMs, QByteArray prompt)
        : fd_(fd), busyMs_(busyMs), prompt_(std::move(prompt)), thread_([this] { run(); }) {}
    ~Console() {
        stop_ = true;
        thread_.join();
    }
    QByteArray kept() {
        std::lock_guard lock(mutex_);
        return kept_;
    }
    int lost() const { return lost_; }

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n; ++i) {
                {
                    std::lock_guard lock(mutex_);
                    kept_ += buffer[i];
                }
                if (buffer[i] != '\n') continue;
                lost_ += int(n - i - 1); // came with the line: lost while busy
                std::this_thread::sleep_for(std::chrono::milliseconds(busyMs_));
                char drop[4096];
                ssize_t d;
                while ((d = ::read(fd_, drop, sizeof drop)) > 0)
                    lost_ += int(d);
                if (!prompt_.isEmpty() &&
                    ::write(fd_, prompt_.constData(), size_t(prompt_.size())) < 0)
                    return;
                break;
            }
        }
    }

    int fd_;
    int busyMs_;
    QByteArray prompt_;
    std::atomic<bool> stop_{false};
    std::atomic<int> lost_{0};
    std::mutex mutex_;
    QByteArray kept_;
    std::thread thread_;
};

class PlainSend : public TransferTest {
protected:
    PlainSend() {
        TConnectionRequest r;
        r.page = 0;
        r.portText = "3";
        r.baudText = "115200";
        r.dataBitsIndex = 1;
        EXPECT_EQ(session.Open(r), TOpenResult::Opened);
        write(ours("script.txt"), Script);
    }
    PtyPair device{3};
    const QByteArray Script = "setenv a 1\nsetenv b 2\r\nsetenv c 3\nprintenv\nsaveenv\n";
};

} // namespace

TEST_F(PlainSend, PacingLetsABusyConsoleTakeEveryLine) {
    struct Case {
        const char* what;
        TPlainPacing pacing;
        bool whole; // every line reaches the console
    };
    const Case cases[] = {
        {"unpaced", {}, false},
        {"a pause after each line", {0, 300, {}, 5000, 0}, true},
        {"a pause after each character and line", {2, 300, {}, 5000, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.receiveNow();
        Console console(device.masterFd(), 30, {});
        ASSERT_NO_THROW(
            transfer.StartSend({TTransferProtocol::Plain, {ours("script.txt")}, c.pacing}));
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(transfer.Error(), TTransferError::None);
        EXPECT_EQ(transfer.Progress().bytesDone, Script.size());
        ASSERT_TRUE(
            WaitUntil([&] { return console.kept().size() + console.lost() >= Script.size(); }));
        if (c.whole) {
            EXPECT_EQ(console.kept(), Script);
            EXPECT_EQ(console.lost(), 0);
        } else {
            EXPECT_GT(console.lost(), 0);
        }
    }
}

TEST_F(PlainSend, WaitsForThePromptAndStopsWhenItDoesNotCome) {
    {
        Console console(device.masterFd(), 30, "\r\n=> ");
        ASSERT_NO_THROW(transfer.StartSend(
            {TTransferProtocol::Plain, {ours("script.txt")}, {0, 0, "=> ", 5000, 0}}));
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(transfer.Error(), TTransferError::None) << transfer.EndLine().constData();
        ASSERT_TRUE(WaitUntil([&] { return console.kept().size() >= Script.size(); }));
        EXPECT_EQ(console.kept(), Script);
        EXPECT_EQ(console.lost(), 0);
        EXPECT_TRUE(transfer.EndLine().startsWith("Sent script.txt as plain text: 51 bytes in "))
            << transfer.EndLine().constData();
        // A plain send only watches: what the console said is the view's,
        // a prompt after each line.
        QByteArray shown;
        EXPECT_TRUE(WaitUntil([&] {
            shown += session.TakeReceived();
            return shown.count("=> ") == 5;
        }));
    }
    Console silent(device.masterFd(), 0, {});
    ASSERT_NO_THROW(transfer.StartSend(
        {TTransferProtocol::Plain, {ours("script.txt")}, {0, 0, "=> ", 300, 0}}));
    ASSERT_TRUE(waitForEnd(5000));
    EXPECT_EQ(transfer.Error(), TTransferError::NoPrompt);
    EXPECT_TRUE(transfer.EndLine().startsWith(
        "Sending script.txt as plain text failed: the prompt did not come (after line 1) - "))
        << transfer.EndLine().constData();
    EXPECT_EQ(transfer.Progress().bytesDone, 11);
}

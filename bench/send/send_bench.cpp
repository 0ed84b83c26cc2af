// How the main window sends on a serial port to a device that reads at its
// own pace.
//
// The real windows, offscreen, connected to COM1, the slave side of a pty
// pair; a thread of the bench plays the device on the master side, reading
// at a pace (flat out, 115200 baud's 11,520 bytes a second, 10,240 bytes a
// second) and checking that every byte comes once and in order. The window
// sends as a user does: a script (the script panel's Send, lines of 1,000
// characters) or function-key presses (F1, 200 bytes, every 10 ms, as Repeat
// sends it at its shortest interval: twice what the device reads). A thread
// pings the window's event loop every 5 ms, as a window manager does, and
// waits for the answer: the longest wait is the longest the window did not
// answer. Prints per run: bytes arrived in order, seconds until the device
// had them all, the longest unanswered ping, and the CPU the program (the
// device's and the pinger's threads left out) spent per MiB.
//
// bench_send [flat-out bytes] [paced bytes]: 10 MiB flat out; at the two
// slow paces 256 KiB and 160 KiB (over 20 and 15 seconds), since 10 MiB
// would take a quarter of an hour there.

#include "app/forms.h"
#include "connect/ConnectForm.h"
#include "platform/base/dialogs.h"
#include "platform/widgets/application.h"
#include "platform/widgets/virtual_keys.h"
#include "session/link_session.h"
#include "terminal/window/Unit1.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_program.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double processCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Byte i of what the window sends: letters and digits only, so that a
// function key's text holds no codes and a script no blanks to wrap at.
char patternByte(int64_t i) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    return alphabet[(i * 7 + i / 61) % 62];
}

QByteArray pattern(int64_t from, int64_t count) {
    QByteArray bytes(qsizetype(count), '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = patternByte(from + i);
    return bytes;
}

// The device: reads the master side at its pace until it has `total` bytes
// or nothing came for 5 s, checking each byte against the pattern.
class Device {
public:
    Device(int master, int bytesPerSecond, int64_t total)
        : master_(master), rate_(bytesPerSecond), total_(total), thread_([this] { run(); }) {}
    ~Device() { thread_.join(); }
    bool done() const { return done_; }
    int64_t got() const { return got_; }
    int64_t firstWrong() const { return firstWrong_; }
    double cpu() const { return cpu_; }
    double secondsToLast() const { return lastMs_ / 1000.0; }
    // When the first byte came, from the start: what the window did before
    // it sent anything (the script panel lays its lines out first).
    double secondsToFirst() const { return firstMs_ / 1000.0; }
    Clock::time_point firstByte() const { return firstByte_; }
    void start() { started_ = Clock::now(); }

private:
    void run() {
        char buffer[65536];
        auto lastByte = Clock::now();
        started_ = Clock::now();
        while (got_ < total_ && Clock::now() - lastByte < std::chrono::seconds(5)) {
            size_t want = sizeof buffer;
            if (rate_ > 0) {
                const double elapsed =
                    std::chrono::duration<double>(Clock::now() - started_.load()).count();
                const int64_t due = int64_t(elapsed * rate_) - got_;
                if (due <= 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    continue;
                }
                want = std::min<size_t>(want, size_t(due));
            }
            const ssize_t r = ::read(master_, buffer, want);
            if (r <= 0) {
                pollfd p{master_, POLLIN, 0};
                ::poll(&p, 1, 20);
                continue;
            }
            for (ssize_t i = 0; i < r; ++i)
                if (firstWrong_ < 0 && buffer[i] != patternByte(got_ + i)) firstWrong_ = got_ + i;
            if (got_ == 0) {
                firstByte_ = Clock::now();
                firstMs_ =
                    std::chrono::duration<double, std::milli>(firstByte_.load() - started_.load())
                        .count();
            }
            got_ += r;
            lastByte = Clock::now();
            lastMs_ = std::chrono::duration<double, std::milli>(lastByte - started_.load()).count();
        }
        cpu_ = threadCpu();
        done_ = true;
    }

    int master_;
    int rate_;
    int64_t total_;
    std::atomic<Clock::time_point> started_{};
    std::atomic<int64_t> got_{0};
    std::atomic<int64_t> firstWrong_{-1};
    std::atomic<double> lastMs_{0};
    std::atomic<double> firstMs_{0};
    std::atomic<Clock::time_point> firstByte_{};
    std::atomic<double> cpu_{0};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Pings the window's event loop every 5 ms and waits for the answer.
class Pinger {
public:
    explicit Pinger(QObject* window) : window_(window), thread_([this] { run(); }) {}
    ~Pinger() { stop(); }
    void stop() {
        stop_ = true;
        answered_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    // The longest answer to a ping sent at `from` or later.
    double longestMs(Clock::time_point from = {}) const {
        std::lock_guard lock(mutex_);
        double longest = 0;
        for (const auto& [sent, ms] : rounds_)
            if (sent >= from) longest = std::max(longest, ms);
        return longest;
    }
    double cpu() const { return cpu_; }

private:
    void run() {
        while (!stop_) {
            const auto sent = Clock::now();
            {
                std::lock_guard lock(mutex_);
                answer_ = false;
            }
            QMetaObject::invokeMethod(
                window_,
                [this] {
                    std::lock_guard lock(mutex_);
                    answer_ = true;
                    answered_.notify_all();
                },
                Qt::QueuedConnection);
            std::unique_lock lock(mutex_);
            answered_.wait(lock, [this] { return answer_ || stop_; });
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
            rounds_.emplace_back(sent, ms);
            cpu_ = threadCpu();
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        cpu_ = threadCpu();
    }

    QObject* window_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::condition_variable answered_;
    bool answer_ = false;
    std::vector<std::pair<Clock::time_point, double>> rounds_;
    std::atomic<double> cpu_{0};
    std::thread thread_;
};

struct Pace {
    const char* name;
    int bytesPerSecond; // 0: flat out
};

// One run: a fresh window connected to a fresh pty pair.
void run(const char* how, const Pace& pace, int64_t total) {
    const TempProgramFolder folder;
    std::unique_ptr<PtyPair> pty;
    try {
        pty = std::make_unique<PtyPair>(1); // COM1
    } catch (const std::exception&) {
        std::printf("bench_send: no pty available, nothing measured\n");
        return;
    }
    const int master = pty->masterFd();
    SetDialogHandler([](const DialogRequest&) { return int(mrOk); });
    {
        TForms forms;
        TForm1& form = forms.main();
        const TLinkSession& session = forms.session();
        form.show();
        form.Timer1->stop();
        form.FirstShow = false; // the bench connects by itself
        TConnect& dialog = forms.connect();
        dialog.SetPageIndex(0);
        dialog.PortEdit->setText("1");
        dialog.BaudCombo->setEditText("115200");
        dialog.FlowCombo->setCurrentIndex(0);
        dialog.Button2Click();
        if (session.ConnectionMode() != cmRS232) {
            std::printf("bench_send: COM1 did not open\n");
            return;
        }
        form.Timer1->start(); // the receive tick runs as in the program

        QByteArray script;
        if (std::string(how) == "script") {
            const QByteArray bytes = pattern(0, total);
            for (int64_t at = 0; at < total; at += 1000) {
                if (at) script += '\n';
                script += bytes.mid(at, 1000);
            }
            form.ScriptMemo->setPlainText(QString::fromLatin1(script));
        }
        const int presses = int(total / 200);

        Pinger pinger(&form);
        // At rest first, once the window has settled: what it costs while
        // pinged and ticking.
        const auto runFor = [](int ms) {
            QEventLoop rest;
            QTimer::singleShot(ms, &rest, &QEventLoop::quit);
            rest.exec();
        };
        runFor(500);
        const double rest0 = processCpu(), restPinger0 = pinger.cpu();
        QElapsedTimer restWall;
        restWall.start();
        runFor(1000);
        const double restPerSecond =
            (processCpu() - rest0 - (pinger.cpu() - restPinger0)) / (restWall.nsecsElapsed() / 1e9);

        Device device(master, pace.bytesPerSecond, total);
        const double cpu0 = processCpu(), gui0 = threadCpu(), pinger0 = pinger.cpu();
        QElapsedTimer wall;
        wall.start();
        device.start();
        QEventLoop loop;
        QTimer watch;
        watch.setInterval(10); // F1 as Repeat sends it at its shortest interval
        int pressed = 0;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (device.done()) loop.quit();
            if (std::string(how) != "keys" || pressed >= presses) return;
            // A function key as the user presses it, its text new each time.
            form.FEdit(1)->setText(QString::fromLatin1(pattern(int64_t(pressed) * 200, 200)));
            int key = VK_F1;
            RunHandler([&] { form.FormKeyDown(key, Qt::NoModifier); });
            ++pressed;
        });
        watch.start();
        if (std::string(how) == "script")
            QTimer::singleShot(0, [&] { RunHandler([&] { form.Button4Click(); }); });
        loop.exec();
        const double seconds = device.secondsToLast();
        const double elapsed = wall.nsecsElapsed() / 1e9;
        pinger.stop();
        const double gui = threadCpu() - gui0;
        // The device's thread and the pinger's are the bench's, not the program's.
        const double program = processCpu() - cpu0 - device.cpu() - (pinger.cpu() - pinger0);
        const double beyondRest = program - restPerSecond * elapsed;
        const double mib = double(device.got()) / (1 << 20);
        std::printf("%-6s %-23s %9lld of %9lld bytes %s in %6.2f s (%8.0f bytes/s); first byte "
                    "after %4.2f s; longest ping %6.1f ms (%6.1f ms from the first byte on); "
                    "CPU %7.1f ms/MiB beyond rest (at rest %4.1f ms/s; GUI thread %7.1f "
                    "ms/MiB)\n",
                    how, pace.name, (long long)device.got(), (long long)total,
                    device.firstWrong() < 0 && device.got() == total ? "all, in order"
                                                                     : "LOST OR OUT OF ORDER",
                    seconds, double(device.got()) / std::max(seconds, 1e-9),
                    device.secondsToFirst(), pinger.longestMs(),
                    pinger.longestMs(device.firstByte()), beyondRest * 1000 / std::max(mib, 1e-9),
                    restPerSecond * 1000, gui * 1000 / std::max(mib, 1e-9));
        std::fflush(stdout);
        form.Disconnect1Click();
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    const int64_t flatOut = argc > 1 ? std::atoll(argv[1]) : 10 << 20;
    const int64_t paced = argc > 2 ? std::atoll(argv[2]) : 0;
    std::printf("bench_send: the main window sends on COM1, a pty whose other side reads at a "
                "pace\n");
    run("script", {"flat out", 0}, flatOut);
    run("script", {"115200 baud (11520 B/s)", 11520}, paced ? paced : 256 << 10);
    run("script", {"10240 B/s", 10240}, paced ? paced : 160 << 10);
    run("keys", {"10240 B/s", 10240}, 600 * 200); // 600 presses of F1, 200 bytes each
    return 0;
}

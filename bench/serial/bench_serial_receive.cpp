// The receive path of the main window over a flooded pty pair: RxWaiting,
// then ReadByte that many times. Prints bytes per second and CPU per byte,
// first draining as fast as the path allows, then on a 20 ms timer as the
// main window does. The bytes are checked to arrive whole and in order.
#include "serial/serial32.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_program.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Measures the rate and CPU cost at which bytes written to a pty master come out of TSerial32 on
// the main thread. A Flood thread writes a repeating pattern while Drain::tick, called from a busy
// loop or a QTimer, reads what is waiting and checks the sequence. CPU readings taken on the main
// thread before and after a run go to report as differences. Each run has its own Flood and Drain,
// while the serial object and the rxEvents counter serve all runs.
double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

double processCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Writes the pattern 0, 1, ... 250, 0, ... to the master side, as fast as the
// pty takes it or at a given rate.
class Flood {
public:
    explicit Flood(int master, int bytesPerSecond = 0)
        : master_(master), rate_(bytesPerSecond), thread_([this] { run(); }) {}
    ~Flood() {
        stop_ = true;
        thread_.join();
    }
    double cpu() const { return cpu_; }

private:
    void run() {
        // Sixteen whole periods of 251 values, 4016 bytes, so going from the last byte back to the
        // first keeps the pattern unbroken: 250 is followed by 0.
        std::vector<char> block(251 * 16);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = char(i % 251);
        size_t offset = 0;
        int64_t written = 0;
        const auto start = std::chrono::steady_clock::now();
        while (!stop_) {
            size_t chunk = block.size() - offset;
            if (rate_ > 0) {
                const double elapsed =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                // Bytes owed since the start, not since the last write, so a late wake-up is made
                // up for. At 1,000,000 bytes/s, 10 ms in with 8,000 written, 2,000 are due.
                const int64_t due = int64_t(elapsed * rate_) - written;
                if (due <= 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                }
                chunk = std::min<size_t>(chunk, size_t(due));
            }
            const ssize_t r = ::write(master_, block.data() + offset, chunk);
            if (r > 0) {
                // A write may take only part of the chunk, and the next one must go on where it
                // stopped or the reader sees a jump. At offset 4000 the 16 bytes left bring it
                // back to 0.
                offset = (offset + size_t(r)) % block.size();
                written += r;
            } else {
                // The wait is cut at 50 ms so that stop_ is looked at again even when nobody
                // drains the pty.
                pollfd p{master_, POLLOUT, 0};
                ::poll(&p, 1, 50);
            }
        }
        cpu_ = threadCpu();
    }

    int master_;
    int rate_;
    std::atomic<bool> stop_{false};
    std::atomic<double> cpu_{0};
    // Declared last because run starts at once and uses the members above, which are initialised
    // in declaration order.
    std::thread thread_;
};

struct Drain {
    TSerial32& serial;
    int expected = 0;
    int64_t bytes = 0;
    int64_t wrong = 0;
    int32_t largestBatch = 0;
    double longestMs = 0;

    void tick() {
        QElapsedTimer t;
        t.start();
        // Taken once, so bytes arriving during the pass wait for the next tick and the loop ends
        // even under a flood.
        const int32_t n = serial.RxWaiting();
        for (int32_t i = 0; i < n; ++i) {
            uint8_t byte = 0;
            serial.ReadByte(byte);
            // After a mismatch the count goes on from the byte that came, so one gap is one error,
            // not one for each byte after it: expecting 5, a 9 adds 1 to wrong and 10 is expected
            // next.
            if (byte != expected) {
                ++wrong;
                expected = byte;
            }
            expected = expected == 250 ? 0 : expected + 1;
        }
        bytes += n;
        largestBatch = std::max(largestBatch, n);
        longestMs = std::max(longestMs, t.nsecsElapsed() / 1e6);
    }
};

// guiCpu and allCpu are seconds used during the run: 0.3 s in a run of 3 s with 30,000,000 bytes
// gives 10 ns/byte and 10 %. With no bytes received the divisor is 1, not 0.
void report(const char* title, const Drain& d, double seconds, double guiCpu, double allCpu) {
    std::printf("%s\n", title);
    std::printf("  received          %12.0f bytes/s (%lld bytes in %.2f s, %lld out of order)\n",
                d.bytes / seconds, (long long)d.bytes, seconds, (long long)d.wrong);
    std::printf("  GUI thread CPU    %12.1f ns/byte (%.0f %% of a core)\n",
                guiCpu * 1e9 / double(std::max<int64_t>(d.bytes, 1)), 100 * guiCpu / seconds);
    std::printf("  process CPU       %12.1f ns/byte (writer, reading thread, event thread "
                "included)\n",
                allCpu * 1e9 / double(std::max<int64_t>(d.bytes, 1)));
    std::printf("  largest batch     %12d bytes, longest pass %.2f ms\n", d.largestBatch,
                d.longestMs);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TempProgramFolder folder;
    std::unique_ptr<PtyPair> pty;
    try {
        pty = std::make_unique<PtyPair>(1); // COM1
    } catch (const std::exception&) {
        std::printf("bench_serial_receive: no pty available, nothing measured\n");
        return 0;
    }
    const int master = pty->masterFd();

    // As the main window has it: RS232Error on OnRxData, so every arrival is
    // handed to the GUI thread too.
    TSerial32 serial(nullptr);
    int64_t rxEvents = 0;
    serial.SetOnRxData([&](QObject*) { ++rxEvents; });
    serial.SetActive(true);
    if (!serial.Active()) {
        std::printf("bench_serial_receive: COM1 did not open (%u)\n", serial.ErrorCode());
        return 0;
    }

    std::printf("bench_serial_receive: pty pair flooded by a writer thread\n");
    {
        Flood flood(master);
        Drain drain{serial};
        const double gui0 = threadCpu(), all0 = processCpu();
        QElapsedTimer wall;
        wall.start();
        while (wall.elapsed() < 3000) {
            drain.tick();
            // No exec runs around this loop, so events posted to this thread are delivered by this
            // call.
            QCoreApplication::processEvents();
        }
        const double seconds = wall.nsecsElapsed() / 1e9;
        report("drained as fast as the path allows:", drain, seconds, threadCpu() - gui0,
               processCpu() - all0);
        std::printf("  receive events    %12.0f /s handed to the GUI thread\n", rxEvents / seconds);
    }
    const auto onTimer = [&](const char* title, int rate) {
        serial.SetActive(true); // a fresh queue for each run
        Flood flood(master, rate);
        Drain drain{serial};
        // Declared after drain, so it is destroyed first and its timeout cannot reach a drain that
        // is gone.
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] { drain.tick(); });
        const double gui0 = threadCpu(), all0 = processCpu();
        // rxEvents goes on counting from run to run, so this run's share is the difference from
        // here.
        const int64_t events0 = rxEvents;
        QElapsedTimer wall;
        wall.start();
        timer.start();
        QTimer::singleShot(3000, &app, &QCoreApplication::quit);
        app.exec();
        const double seconds = wall.nsecsElapsed() / 1e9;
        report(title, drain, seconds, threadCpu() - gui0, processCpu() - all0);
        std::printf("  receive events    %12.0f /s handed to the GUI thread\n",
                    (rxEvents - events0) / seconds);
    };
    onTimer("on a 20 ms timer, as the main window reads, flooded:", 0);
    onTimer("on a 20 ms timer, the writer paced at 1,000,000 bytes/s:", 1000000);
    serial.SetActive(false);
    return 0;
}

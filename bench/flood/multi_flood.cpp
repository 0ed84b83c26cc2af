/*
 * Starts a copy of a program under X with its links given on the command line, floods the links
 * together and works out throughput, ping times and memory. The links are made first because their
 * paths and ports go into the arguments. Once the program runs, each link is checked to be open
 * and a warm-up goes through it. The CPU share at rest, taken with the pinging already on, is the
 * level the wait for idle is later held against. A failure returns early with its reason in the
 * result.
 */
#include "bench/flood/multi_flood.h"

#include "bench/flood/flood_link.h"
#include "bench/flood/process_watch.h"
#include "bench/flood/window_ping.h"
#include "tests/support/process_memory.h"
#include "tests/support/temp_program.h"
#include "tests/support/x_display.h"

#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <memory>
#include <thread>

namespace {

// Only the last suffix is replaced: /opt/a.b.exe gives /opt/a.b.txt.
QString helpOf(const QString& program) {
    const QFileInfo info(program);
    return info.path() + '/' + info.completeBaseName() + QStringLiteral(".txt");
}

} // namespace

MultiFloodResult RunMultiFlood(const QString& program, int links, FloodKind kind, qsizetype bytes) {
    MultiFloodResult r;
    // Figures filled in before the failure stay in the result, so a caller must look at the error
    // first.
    const auto fail = [&](const QString& why) {
        r.error = why;
        return r;
    };
    XDisplay display;
    if (!display.ok()) return fail(display.error());
    std::vector<std::unique_ptr<FloodLink>> ends;
    QStringList arguments;
    for (int i = 0; i < links; ++i) {
        // Link 0 has to be the pty: the window title waited for below names COM1. Three links give
        // pty, TCP, pty.
        const FloodLink::Kind k = i % 2 == 0 ? FloodLink::Kind::Pty : FloodLink::Kind::Tcp;
        ends.push_back(std::make_unique<FloodLink>(k));
        if (!ends.back()->ok()) return fail(ends.back()->error());
        if (k == FloodLink::Kind::Pty)
            arguments << QStringLiteral("--device") << ends.back()->slavePath();
        else
            arguments << QStringLiteral("--connect")
                      << QStringLiteral("127.0.0.1:%1").arg(ends.back()->port());
    }
    arguments << QStringLiteral("--baud") << QStringLiteral("115200");

    TempProgramFolder folder(TempProgramFolder::Copy{program, helpOf(program)});
    if (!folder.ok()) return fail(QStringLiteral("no program folder"));
    QProcess process;
    QProcessEnvironment env = display.environment();
    // The title search and the ping both need real X windows, so the platform is fixed to xcb.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("HOME"), folder.home());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.runtime());
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder.folder());
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A file, not a pipe: nothing here reads the output during the flood, and a full pipe would
    // block the program.
    process.setStandardOutputFile(folder.aside(QStringLiteral("output.txt")));
    process.start(folder.exe(), arguments);
    // Declared after the process, the folder and the links, so on every return from here on it
    // runs before they are destroyed.
    struct Kill {
        QProcess& p;
        ~Kill() {
            p.kill();
            p.waitForFinished(10000);
        }
    } kill{process};
    if (!process.waitForStarted(30000)) return fail(QStringLiteral("the program did not start"));
    const pid_t pid = pid_t(process.processId());
    // The first window: its first link is COM1, the first number free.
    const WindowId window = display.waitForWindow(QStringLiteral("Varnolt - [COM1 115200,N,8,1]"));
    if (!window) return fail(QStringLiteral("no main window"));
    for (auto& end : ends) {
        // An empty slave path marks a TCP link, which has a connection to accept. A pty has none,
        // so the program's open descriptors are searched instead.
        const bool opened = end->slavePath().isEmpty()
                                ? end->accept(30000)
                                : Eventually([&] { return HoldsPath(pid, end->slavePath()); });
        if (!opened) return fail(QStringLiteral("a window did not open its link"));
    }

    const QByteArray warmUp = QByteArray("flood warm-up\r\n").repeated(10);
    for (auto& end : ends)
        if (!end->writeAll(warmUp, Now() + 10) || end->waitDrained(Now() + 10) < 0)
            return fail(QStringLiteral("the warm-up was not read"));
    QThread::msleep(1000);
    const std::vector<pid_t> watched{pid, pid_t(display.serverPid())};
    // The result is not used: the program gets up to 15 s to settle, and the run goes on either
    // way.
    WaitIdle(watched, Now(), Now() + 15);
    r.restMiB = statusKiB(pid, "VmRSS") / 1024.0;

    const QByteArray data = FloodBytes(kind, bytes);
    WindowPing ping(display.name(), window);
    QThread::msleep(200);
    // Must come after the ping has started and before the flood, so that the cost of answering
    // pings counts as rest and not as work.
    const double rest = CpuShare(watched, 1.0);
    const double start = Now();
    // Each thread writes just its own element and the vector keeps its size, so no lock is needed;
    // the joins come before the first read. -1 stays where a write or a drain failed.
    std::vector<double> drained(ends.size(), -1);
    std::vector<std::thread> writers;
    for (size_t i = 0; i < ends.size(); ++i)
        writers.emplace_back([&, i] {
            if (ends[i]->writeAll(data, start + 600))
                drained[i] = ends[i]->waitDrained(start + 600);
        });
    for (std::thread& w : writers)
        w.join();
    double read = start;
    for (double d : drained) {
        if (d < 0) return fail(QStringLiteral("a flood was not read in 600 s"));
        read = std::max(read, d);
    }
    const double idle = WaitIdle(watched, read, read + 300, rest);
    // Stopping first records a ping still unanswered, so the figures below include it.
    ping.stop();
    if (idle < 0) return fail(QStringLiteral("not idle 300 s after the flood"));
    if (!ping.ok()) return fail(QStringLiteral("no window ping"));
    constexpr double MiB = 1024.0 * 1024.0;
    // Four links of 50 MiB, idle 10 s after the start, give 20.
    r.idleMBps = double(data.size()) * double(links) / MiB / (idle - start);
    const WindowPing::Figures pings = ping.between(start, idle);
    r.pings = pings.count;
    r.pingMaxMs = pings.maxMs;
    r.pingMedianMs = pings.medianMs;
    r.peakMiB = statusKiB(pid, "VmHWM") / 1024.0;
    if (process.state() != QProcess::Running) return fail(QStringLiteral("the program ended"));
    return r;
}

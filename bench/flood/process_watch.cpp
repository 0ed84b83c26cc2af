/*
 * Turns the run times of threads under /proc into CPU shares, and from those decides when a group
 * of processes has gone quiet. CpuShare and WaitIdle both take differences of the summed CPU time
 * over the elapsed clock time. Nothing is kept between calls.
 */
#include "bench/flood/process_watch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <thread>

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double CpuSeconds(pid_t pid) {
    // schedstat counts nanoseconds; stat's ticks are too coarse for 50 ms slices.
    const QString task = QStringLiteral("/proc/%1/task").arg(pid);
    double total = 0;
    for (const QString& tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(task + '/' + tid + QStringLiteral("/schedstat"));
        // The first field is the time spent running: 2500000000 adds 2.5 s. A thread that ended
        // since the listing adds nothing, so the total can fall between two calls.
        if (f.open(QIODevice::ReadOnly)) total += f.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return total;
}

bool HoldsPath(pid_t pid, const QString& path) {
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    // System brings device files such as a pty into the listing. The link target must equal the
    // path letter for letter.
    for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot))
        if (QFileInfo(fds + '/' + fd).symLinkTarget() == path) return true;
    return false;
}

namespace {

double CpuSum(const std::vector<pid_t>& pids) {
    double sum = 0;
    for (pid_t pid : pids)
        sum += CpuSeconds(pid);
    return sum;
}

} // namespace

double CpuShare(const std::vector<pid_t>& pids, double seconds) {
    const double at = Now(), cpu = CpuSum(pids);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // Divides by the time really passed, as a sleep may overrun. Two threads running flat out give
    // about 2.
    return (CpuSum(pids) - cpu) / (Now() - at);
}

double WaitIdle(const std::vector<pid_t>& pids, double from, double deadline, double rest) {
    constexpr double Slice = 0.05, Quiet = 0.5;
    const double BusyShare = 0.10 + rest, IdleShare = 0.03 + rest;
    const auto cpu = [&] { return CpuSum(pids); };
    struct Sample {
        double at, cpu;
    };
    std::vector<Sample> samples{{Now(), cpu()}};
    double lastBusy = std::max(from, samples[0].at);
    while (samples.back().at < deadline) {
        std::this_thread::sleep_for(std::chrono::duration<double>(Slice));
        const Sample s{Now(), cpu()};
        // A reference into the vector: it must not be used after the push_back below, which may
        // move the samples.
        const Sample& prev = samples.back();
        if (s.cpu - prev.cpu >= BusyShare * (s.at - prev.at)) lastBusy = s.at;
        samples.push_back(s);
        if (s.at - lastBusy < Quiet) continue;
        const auto since = std::find_if(samples.begin(), samples.end(),
                                        [&](const Sample& x) { return x.at >= lastBusy; });
        // With no rest share, 0.5 s of quiet allows under 15 ms of CPU. A steady 5% is neither
        // busy nor idle, so the loop goes on.
        if (s.cpu - since->cpu < IdleShare * (s.at - since->at)) return lastBusy;
    }
    return -1;
}

// 1 MiB by YMODEM over a pty pair to lrzsz's rb: the program's sender beside
// lrzsz's own sb -k (1K blocks) on the same kind of pair, in turn, in one
// run. Each side's lrzsz sits behind socat, as in the tests. Prints the rate
// of each run and the medians; the file is checked to arrive whole.

#include "serial/serial32.h"
#include "session/link_session.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/peer_process.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_program.h"
#include "transfer/file_transfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int Size = 1024 * 1024;
constexpr int Runs = 3;

QByteArray payload() {
    QByteArray bytes(Size, '\0');
    std::mt19937 random(26);
    for (char& c : bytes)
        c = char(random());
    return bytes;
}

bool arrived(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll() == data;
}

std::unique_ptr<PeerProcess> lrzsz(int fd, const QString& folder, const QString& command) {
    return std::make_unique<PeerProcess>(fd, folder, "socat",
                                         QStringList{"-b", "65536", "STDIO", "EXEC:" + command});
}

// Seconds for the program to send the file to rb; -1 when it did not arrive.
double ours(const TempProgramFolder& program, const QByteArray& data, int run) {
    const QString theirs = program.path(QStringLiteral("ours-theirs%1").arg(run));
    QDir().mkpath(theirs);
    PtyPair device(3);
    TLinkSession session;
    TConnectionRequest r;
    r.page = 0;
    r.portText = "3";
    r.baudText = "115200";
    r.dataBitsIndex = 1;
    if (session.Open(r) != TOpenResult::Opened) return -1;
    TFileTransfer transfer(session);
    QElapsedTimer clock;
    clock.start();
    transfer.StartSend({TTransferProtocol::Ymodem, {program.path("image.bin")}, {}});
    auto rb = lrzsz(device.masterFd(), theirs, "rb -q");
    WaitUntil([&] { return !transfer.Running(); }, 120000);
    const double seconds = clock.elapsed() / 1000.0;
    if (!rb->waitForEnd(5000)) rb->kill();
    return transfer.Error() == TTransferError::None && arrived(theirs + "/image.bin", data)
               ? seconds
               : -1;
}

// Seconds for sb -k to send the file to rb over a pair of the same kind.
double theirs(const TempProgramFolder& program, const QByteArray& data, int run) {
    const QString from = program.folder();
    const QString to = program.path(QStringLiteral("lrzsz-theirs%1").arg(run));
    QDir().mkpath(to);
    PtyPair pair(4);
    QElapsedTimer clock;
    clock.start();
    auto rb = lrzsz(pair.masterFd(), to, "rb -q");
    auto sb = lrzsz(pair.slaveFd(), from, "sb -k -q image.bin");
    rb->waitForEnd(120000);
    const double seconds = clock.elapsed() / 1000.0;
    if (!sb->waitForEnd(5000)) sb->kill();
    return arrived(to + "/image.bin", data) ? seconds : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TempProgramFolder program;
    const QByteArray data = payload();
    QFile f(program.path("image.bin"));
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != Size) return 0;
    f.close();
    std::vector<double> a, b;
    for (int run = 0; run < Runs; ++run) {
        const double s1 = ours(program, data, run);
        const double s2 = theirs(program, data, run);
        std::printf(
            "run %d: Varnolt YMODEM %s, sb -k %s\n", run + 1,
            s1 > 0 ? qPrintable(QString::number(Size / 1024.0 / s1, 'f', 0) + " KiB/s") : "failed",
            s2 > 0 ? qPrintable(QString::number(Size / 1024.0 / s2, 'f', 0) + " KiB/s") : "failed");
        if (s1 > 0) a.push_back(s1);
        if (s2 > 0) b.push_back(s2);
    }
    std::printf("1 MiB by YMODEM over a pty to rb, median of %d: Varnolt %.0f KiB/s (%.2f s), "
                "sb -k %.0f KiB/s (%.2f s)\n",
                Runs, Size / 1024.0 / median(a), median(a), Size / 1024.0 / median(b), median(b));
    return 0;
}

// How fast the real program shows a flood, beside another build of it.
//
//   bench_flood [--program [LABEL=]PATH]... [--runs N] [--bytes N]
//               [--links pty,tcp,ser2net] [--kinds ascii,binary,hex,colour] [--no-check]
//               [--several 1,2,4,8]
//
// Each run starts the program (default: the varnolt beside this bench's
// folder) on a virtual display of its own, connects it to a pty, to the same
// pty through ser2net (a serial port on another machine, where ser2net is
// installed) or to a TCP server on 127.0.0.1, and writes N bytes (8 MiB) as
// fast as it takes them: ASCII lines, random bytes, the ASCII lines in hex
// mode, or ASCII lines in colour with line ends "CR, LF or CR LF" and ANSI
// colours on. Runs go round
// the programs in turn, so a busy machine slows every program alike. Prints
// one line per run, then per case the median and [min-max] of: MiB/s until
// the program had read it all, MiB/s until the program and the X server
// were idle again, the longest unanswered window ping, peak memory, and the
// memory the flood added per byte shown. Needs Xvfb and xdotool; always
// exits 0.
//
// With --several, each run instead opens one program with a window per link
// (1, 2, 4, 8 links: every other one a pty, the rest TCP) and floods them
// all at once with N bytes each (the first --kinds): the total MiB/s until
// idle, the longest ping, and the memory at rest with every window open.

#include "bench/flood/flood_run.h"
#include "bench/flood/multi_flood.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Program {
    QString label, path;
};

struct Options {
    std::vector<Program> programs;
    int runs = 3;
    qsizetype bytes = 8 * 1024 * 1024;
    std::vector<FloodLink::Kind> links{FloodLink::Kind::Pty, FloodLink::Kind::Tcp,
                                       FloodLink::Kind::Ser2net};
    std::vector<FloodKind> kinds{FloodKind::Ascii, FloodKind::Binary, FloodKind::Hex};
    bool check = true;
    std::vector<int> several; // links a program, in several-links mode
};

const char* linkName(FloodLink::Kind k) {
    return k == FloodLink::Kind::Pty ? "pty" : k == FloodLink::Kind::Tcp ? "tcp" : "ser2net";
}

const char* kindName(FloodKind k) {
    return k == FloodKind::Ascii    ? "ascii"
           : k == FloodKind::Binary ? "binary"
           : k == FloodKind::Hex    ? "hex"
                                    : "colour";
}

bool parse(const QStringList& args, Options& o) {
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString value = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == "--no-check") {
            o.check = false;
            continue;
        }
        ++i;
        if (a == "--program") {
            const qsizetype eq = value.indexOf('=');
            o.programs.push_back({eq > 0 ? value.left(eq) : value, value.mid(eq + 1)});
        } else if (a == "--runs") {
            o.runs = std::max(1, value.toInt());
        } else if (a == "--bytes") {
            o.bytes = std::max<qsizetype>(1, value.toLongLong());
        } else if (a == "--links") {
            o.links.clear();
            for (const QString& l : value.split(','))
                o.links.push_back(l == "pty"       ? FloodLink::Kind::Pty
                                  : l == "ser2net" ? FloodLink::Kind::Ser2net
                                                   : FloodLink::Kind::Tcp);
        } else if (a == "--several") {
            for (const QString& n : value.split(','))
                o.several.push_back(std::clamp(n.toInt(), 1, 64));
        } else if (a == "--kinds") {
            o.kinds.clear();
            for (const QString& k : value.split(','))
                o.kinds.push_back(k == "binary"   ? FloodKind::Binary
                                  : k == "hex"    ? FloodKind::Hex
                                  : k == "colour" ? FloodKind::Colour
                                                  : FloodKind::Ascii);
        } else {
            std::fprintf(stderr, "bench_flood: unknown option %s\n", qPrintable(a));
            return false;
        }
    }
    if (o.programs.empty()) {
        const QString beside = QCoreApplication::applicationDirPath() + "/../varnolt";
        o.programs.push_back({"varnolt", QFileInfo(beside).canonicalFilePath()});
    }
    return true;
}

// "median [min-max]"
QString spread(std::vector<double> v, int decimals) {
    if (v.empty()) return "-";
    std::sort(v.begin(), v.end());
    const double median =
        v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    if (v.size() == 1) return QString::number(median, 'f', decimals);
    return QStringLiteral("%1 [%2-%3]")
        .arg(median, 0, 'f', decimals)
        .arg(v.front(), 0, 'f', decimals)
        .arg(v.back(), 0, 'f', decimals);
}

// Several links in one program, side by side in one run.
int several(const Options& o) {
    struct Cell {
        int links;
        const Program* program;
        std::vector<MultiFloodResult> results;
    };
    std::vector<Cell> cells;
    for (int links : o.several)
        for (const Program& p : o.programs)
            cells.push_back({links, &p, {}});
    const FloodKind kind = o.kinds.empty() ? FloodKind::Ascii : o.kinds.front();
    for (int run = 1; run <= o.runs; ++run)
        for (Cell& c : cells) {
            const MultiFloodResult r = RunMultiFlood(c.program->path, c.links, kind, o.bytes);
            std::printf("run %d %-10s %d links %-6s ", run, qPrintable(c.program->label), c.links,
                        kindName(kind));
            if (!r.error.isEmpty())
                std::printf("FAILED: %s\n", qPrintable(r.error));
            else
                std::printf("total to idle %.1f MiB/s, ping max %.0f ms (%d, median %.0f ms), "
                            "at rest %.0f MiB, peak %.0f MiB\n",
                            r.idleMBps, r.pingMaxMs, r.pings, r.pingMedianMs, r.restMiB, r.peakMiB);
            std::fflush(stdout);
            c.results.push_back(r);
        }
    std::printf("\n%lld bytes a link; median [min-max] of the runs that worked\n\n"
                "| program | links | runs | total MiB/s to idle | ping max ms | MiB at rest | "
                "peak MiB |\n|---|---|---|---|---|---|---|\n",
                (long long)o.bytes);
    for (const Cell& c : cells) {
        std::vector<double> idle, ping, rest, peak;
        for (const MultiFloodResult& r : c.results) {
            if (!r.error.isEmpty()) continue;
            idle.push_back(r.idleMBps);
            ping.push_back(r.pingMaxMs);
            rest.push_back(r.restMiB);
            peak.push_back(r.peakMiB);
        }
        std::printf("| %s | %d | %zu/%zu | %s | %s | %s | %s |\n", qPrintable(c.program->label),
                    c.links, idle.size(), c.results.size(), qPrintable(spread(idle, 1)),
                    qPrintable(spread(ping, 0)), qPrintable(spread(rest, 0)),
                    qPrintable(spread(peak, 0)));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options o;
    if (!parse(app.arguments(), o)) return 0;
    for (const char* tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            std::printf("bench_flood: %s is missing; nothing measured\n", tool);
            return 0;
        }
    if (!QFileInfo::exists(QStringLiteral("/usr/sbin/ser2net")))
        std::erase(o.links, FloodLink::Kind::Ser2net);
    for (const Program& p : o.programs)
        std::printf("program %s: %s\n", qPrintable(p.label), qPrintable(p.path));

    if (!o.several.empty()) return several(o);

    struct Cell {
        FloodCase flood;
        const Program* program;
        std::vector<FloodResult> results;
    };
    std::vector<Cell> cells;
    for (FloodLink::Kind link : o.links)
        for (FloodKind kind : o.kinds)
            for (const Program& p : o.programs)
                cells.push_back({{link, kind, o.bytes}, &p, {}});
    for (int run = 1; run <= o.runs; ++run)
        for (Cell& c : cells) {
            const FloodResult r = RunFlood(c.program->path, c.flood, o.check);
            std::printf("run %d %-10s %s %-6s ", run, qPrintable(c.program->label),
                        linkName(c.flood.link), kindName(c.flood.kind));
            if (!r.error.isEmpty())
                std::printf("FAILED: %s\n", qPrintable(r.error));
            else
                std::printf("read %.1f MiB/s, to idle %.1f MiB/s, ping max %.0f ms (%d), peak "
                            "%.0f MiB, %.2f B/B, CPU %.1f ms/MiB (X %.1f), at rest %.1f%%, %s\n",
                            r.readMBps, r.idleMBps, r.pingMaxMs, r.pings, r.peakMiB, r.bytesPerByte,
                            r.cpuMsPerMiB, r.xCpuMsPerMiB, r.restShare * 100,
                            r.check.isEmpty() ? "exact" : r.check.constData());
            std::fflush(stdout);
            c.results.push_back(r);
        }

    std::printf(
        "\n%lld bytes a flood; median [min-max] of the runs that worked\n\n"
        "| program | link | data | runs | MiB/s read | MiB/s to idle | ping max ms | "
        "peak MiB | bytes of memory per byte shown | CPU ms per MiB | X server CPU ms per MiB "
        "| shown exactly |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|---|\n",
        (long long)o.bytes);
    for (const Cell& c : cells) {
        std::vector<double> read, idle, ping, peak, perByte, cpu, xCpu;
        int exact = 0, checked = 0;
        for (const FloodResult& r : c.results) {
            if (!r.error.isEmpty()) continue;
            read.push_back(r.readMBps);
            idle.push_back(r.idleMBps);
            ping.push_back(r.pingMaxMs);
            peak.push_back(r.peakMiB);
            perByte.push_back(r.bytesPerByte);
            cpu.push_back(r.cpuMsPerMiB);
            xCpu.push_back(r.xCpuMsPerMiB);
            if (r.check != "-") ++checked;
            if (r.check.isEmpty()) ++exact;
        }
        std::printf("| %s | %s | %s | %zu/%zu | %s | %s | %s | %s | %s | %s | %s | %s |\n",
                    qPrintable(c.program->label), linkName(c.flood.link), kindName(c.flood.kind),
                    idle.size(), c.results.size(), qPrintable(spread(read, 1)),
                    qPrintable(spread(idle, 1)), qPrintable(spread(ping, 0)),
                    qPrintable(spread(peak, 0)), qPrintable(spread(perByte, 2)),
                    qPrintable(spread(cpu, 1)), qPrintable(spread(xCpu, 1)),
                    checked ? qPrintable(QStringLiteral("%1/%2").arg(exact).arg(checked)) : "-");
    }
    return 0;
}

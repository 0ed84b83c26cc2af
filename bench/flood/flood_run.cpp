/*
 * Runs one measured flood from start to finish. It writes a settings file that points the program
 * at the link, starts the program on its own X display and works its menus and dialogs by key
 * presses. After a warm-up and a rest it takes the memory and CPU readings, sends the flood, and
 * takes them again once the program and the X server are idle. The capture is saved and compared
 * only after the figures are taken. The first step that fails ends the run with its reason in the
 * result's error.
 */
#include "bench/flood/flood_run.h"

#include "bench/flood/process_watch.h"
#include "bench/flood/window_ping.h"
#include "tests/support/process_memory.h"
#include "tests/support/temp_program.h"
#include "tests/support/x_display.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace {

const QString DialogCaption = QStringLiteral("Varnolt - Connection Settings");
const QString SaveCaption = QStringLiteral("Save Terminal Data");

// The settings file that makes the connection dialog show the flood's link:
// Enter then connects. The colour flood turns on the line ends and colours
// it is for (a build without them ignores the section).
QByteArray settingsFor(const FloodLink& link, FloodLink::Kind kind, FloodKind data) {
    const QByteArray view =
        data == FloodKind::Colour ? "[View]\r\nLineEnd=Any\r\nAnsiColours=1\r\n" : "";
    // Both pty kinds are opened as COM1, which the [Ports] section maps to the slave's path or to
    // the ser2net address.
    if (kind != FloodLink::Kind::Tcp)
        return view +
               "[Connection]\r\nPort=1\r\nBaud=115200\r\nParity=0\r\nDataBits=1\r\nStopBits=0\r\n"
               "FlowControl=0\r\nPage=0\r\n[Ports]\r\nCOM1=" +
               (kind == FloodLink::Kind::Pty ? link.slavePath().toLocal8Bit() : link.url()) +
               "\r\n";
    return view + "[Connection]\r\nTCPIPAddress=127.0.0.1\r\nTCPIPClientPort=" +
           QByteArray::number(link.port()) + "\r\nTCPIPClient=1\r\nPage=1\r\n";
}

// The program in a folder of its own with its settings, on the display.
class ProgramUnderTest {
public:
    ProgramUnderTest(const QString& program, const QByteArray& settings, const XDisplay& display)
        : display_(display), folder_(TempProgramFolder::Copy{program, helpOf(program)}) {
        // Any failure in here leaves window_ at 0, so the caller's one test of window() covers the
        // folder, the start and the window.
        if (!folder_.ok() || !folder_.write(folder_.iniPath(), settings)) return;
        QProcessEnvironment env = display.environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        env.insert(QStringLiteral("HOME"), folder_.home());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_.runtime());
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(folder_.folder());
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // Goes to a file, error output included: a pipe that nobody reads during the run could
        // fill up and stall the program.
        process_.setStandardOutputFile(folder_.aside(QStringLiteral("output.txt")));
        process_.start(folder_.exe(), QStringList());
        if (process_.waitForStarted(30000)) window_ = display_.waitForWindow("Varnolt");
    }
    ~ProgramUnderTest() {
        process_.kill();
        // Waits for the process to end before the members go, as its folder is removed from use
        // after it.
        process_.waitForFinished(10000);
    }

    pid_t pid() const { return pid_t(process_.processId()); }
    WindowId window() const { return window_; }
    bool running() const { return process_.state() == QProcess::Running; }

    bool connect() const {
        const WindowId dialog = display_.waitForWindow(DialogCaption);
        // Success means that the dialog has closed; the link itself is checked separately by the
        // caller.
        return dialog && display_.keys(dialog, {"Return"}) && display_.waitUntilGone(DialogCaption);
    }
    // View > As Hex: the View menu's second entry.
    bool asHex() const { return display_.keys(window_, {"alt+v", "Down", "Return"}); }
    // File > Save Terminal Data (the third entry), into a file of the folder.
    QByteArray capture() const {
        const QString file = folder_.aside(QStringLiteral("capture.txt"));
        // An empty capture is not an error here: the check then reports a difference at character
        // 0.
        if (!display_.keys(window_, {"alt+f", "Down", "Down", "Return"})) return {};
        const WindowId dialog = display_.waitForWindow(SaveCaption);
        // Selects the name already in the field, so that the typed path replaces it.
        if (!dialog || !display_.keys(dialog, {"ctrl+a"}) ||
            !display_.type(dialog, file.toLocal8Bit()) || !display_.keys(dialog, {"Return"}))
            return {};
        QFile f(file);
        // Tries again until the file can be opened, for up to 30 s; the try that succeeds leaves f
        // open for reading.
        Eventually([&] { return f.open(QIODevice::ReadOnly); }, 30000);
        return f.readAll();
    }

private:
    // The help file beside a built program, named after it.
    static QString helpOf(const QString& program) {
        // Only the last suffix is dropped: prog.1.exe goes with prog.1.txt.
        const QFileInfo info(program);
        return info.path() + '/' + info.completeBaseName() + QStringLiteral(".txt");
    }

    const XDisplay& display_;
    TempProgramFolder folder_;
    QProcess process_;
    WindowId window_ = 0;
};

} // namespace

FloodResult RunFlood(const QString& program, const FloodCase& flood, bool check) {
    FloodResult r;
    const auto fail = [&](const QString& why) {
        r.error = why;
        return r;
    };
    // The order of these three matters: they are destroyed in reverse, so the program is killed
    // before its link closes and its display goes.
    XDisplay display;
    if (!display.ok()) return fail(display.error());
    FloodLink link(flood.link);
    if (!link.ok()) return fail(link.error());
    ProgramUnderTest varnolt(program, settingsFor(link, flood.link, flood.kind), display);
    if (!varnolt.window()) return fail(QStringLiteral("no main window"));
    if (!varnolt.connect()) return fail(QStringLiteral("the connection dialog did not connect"));
    // For TCP the accept is also what gives the link its socket. For a pty the program's own pid
    // is asked about, because the link holds the slave open too.
    const bool opened =
        flood.link == FloodLink::Kind::Tcp ? link.accept(20000)
        : flood.link == FloodLink::Kind::Ser2net
            ? Eventually([&] { return link.connected(); })
            : Eventually([&] { return HoldsPath(varnolt.pid(), link.slavePath()); });
    if (!opened) return fail(QStringLiteral("the program did not open the link"));
    if (flood.kind == FloodKind::Hex && !varnolt.asHex())
        return fail(QStringLiteral("View > As Hex failed"));

    // A warm-up the program must take, then quiet.
    const QByteArray warmUp = QByteArray("flood warm-up\r\n").repeated(10);
    if (!link.writeAll(warmUp, Now() + 10) || link.waitDrained(Now() + 10) < 0)
        return fail(QStringLiteral("the warm-up was not read"));
    QThread::msleep(1000);
    // The program is index 0 and the X server index 1 in the CPU readings below.
    const std::vector<pid_t> watched{varnolt.pid(), pid_t(display.serverPid())};
    WaitIdle(watched, Now(), Now() + 15);

    // Made before the clock starts. A colour flood can be shorter than asked, 979 bytes for 1000,
    // so the figures below divide by its real size.
    const QByteArray bytes = FloodBytes(flood.kind, flood.bytes);
    WindowPing ping(display.name(), varnolt.window());
    QThread::msleep(200);
    // Taken with the pings already running, so their cost is part of the rest level that the wait
    // after the flood is given.
    r.restShare = CpuShare(watched, 1.0);
    const long residentBefore = statusKiB(varnolt.pid(), "VmRSS");
    const double cpuBefore = CpuSeconds(watched[0]), xCpuBefore = CpuSeconds(watched[1]);
    const double start = Now();
    // Writing and draining share one limit of 600 s, counted from the start.
    if (!link.writeAll(bytes, start + 600)) return fail(QStringLiteral("flood not taken in 600 s"));
    const double read = link.waitDrained(start + 600);
    if (read < 0) return fail(QStringLiteral("flood not read in 600 s"));
    const double idle = WaitIdle(watched, read, read + 300, r.restShare);
    const double cpu = CpuSeconds(watched[0]) - cpuBefore,
                 xCpu = CpuSeconds(watched[1]) - xCpuBefore;
    ping.stop();
    if (idle < 0) return fail(QStringLiteral("not idle 300 s after the flood"));
    if (!ping.ok()) return fail(QStringLiteral("no window ping"));

    constexpr double MiB = 1024.0 * 1024.0;
    r.readMBps = bytes.size() / MiB / (read - start);
    r.idleMBps = bytes.size() / MiB / (idle - start);
    // Pings from the rest measurement fall before start and are left out.
    const WindowPing::Figures pings = ping.between(start, idle);
    r.pings = pings.count;
    r.pingMaxMs = pings.maxMs;
    // Read before the capture is saved, so that saving does not count. The figure is the highest
    // of the process's whole life, in KiB: a peak of 60000 with 43616 before the flood is 16384
    // KiB more, or 2 bytes for each byte of an 8 MiB flood.
    const long peak = statusKiB(varnolt.pid(), "VmHWM");
    r.peakMiB = peak / 1024.0;
    r.bytesPerByte = (peak - residentBefore) * 1024.0 / double(bytes.size());
    // CPU time does not depend on what else the machine is doing as much as
    // the rates do: it tells a change of the program on a busy machine.
    r.cpuMsPerMiB = cpu * 1000 / (bytes.size() / MiB);
    r.xCpuMsPerMiB = xCpu * 1000 / (bytes.size() / MiB);
    // The warm-up was shown too, so it has to stand before the flood in what is compared.
    r.check = check ? CheckCapture(varnolt.capture(), warmUp + bytes, flood.kind) : "-";
    if (!varnolt.running()) return fail(QStringLiteral("the program ended"));
    return r;
}

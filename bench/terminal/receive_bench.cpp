// How fast the main window shows what a TCP peer floods it with.
//
// The real windows, offscreen, connected as a TCP client to a peer on
// 127.0.0.1 (its own thread, blocking writes) that sends N bytes as fast as
// the window takes them. The 20 ms receive tick runs as in the program.
// Prints, per kind of data: bytes shown per second, the longest tick, and
// resident memory per megabyte shown. Lines of eight numbers, as firmware
// prints them for a plot, run with View > Plot closed and open.

#include "app/forms.h"
#include "connect/ConnectForm.h"
#include "platform/base/dialogs.h"
#include "platform/widgets/application.h"
#include "session/link_session.h"
#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_view.h"
#include "terminal/window/Unit1.h"
#include "tests/support/flood_peer.h"
#include "tests/support/process_memory.h"
#include "tests/support/temp_program.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>
#include <string>

namespace {
QByteArray block(const char* kind) {
    QByteArray b;
    if (std::string(kind) == "ascii-80") {
        for (int line = 0; line < 1024; ++line) {
            for (int i = 0; i < 78; ++i)
                b += char('!' + (line + i) % 90);
            b += "\r\n";
        }
    } else if (std::string(kind) == "numbers") {
        for (int line = 0; line < 2048; ++line) {
            for (int i = 0; i < 8; ++i)
                b += (i ? "," : "") + QByteArray::number((line * 37 + i * 101) % 2000 - 1000) +
                     "." + QByteArray::number((line + i) % 10);
            b += "\r\n";
        }
    } else if (std::string(kind) == "ascii-no-cr") {
        for (int i = 0; i < 80 * 1024; ++i)
            b += char('!' + i % 90);
    } else {
        for (int i = 0; i < 80 * 1024; ++i)
            b += char((i * 2654435761u) >> 13);
    }
    return b;
}

void run(const char* kind, bool hex, int64_t total, bool plot = false) {
    const TempProgramFolder folder;
    SetDialogHandler([](const DialogRequest&) { return int(mrOk); });
    TForms forms;
    TForm1& form = forms.main();
    const TLinkSession& session = forms.session();
    form.show();
    form.Timer1->stop(); // ticked below, and timed
    form.Timer2->stop();
    form.FirstShow = false; // no connection dialog: the bench connects by itself
    if (hex) {
        form.AsHex1->setChecked(true);
        form.AsASCII1->setChecked(false);
    }
    if (plot) form.Plot1Click();
    FloodPeer peer(block(kind), {.total = total});
    TConnect& dialog = forms.connect();
    dialog.SetPageIndex(1);
    dialog.SetClientChosen(true);
    dialog.ClientAddressEdit->setText("127.0.0.1");
    dialog.ClientPortEdit->setText(QString::number(peer.port()));
    dialog.Button2Click();

    const long rssBefore = residentKiB();
    QElapsedTimer clock;
    qint64 longestTick = 0;
    bool started = false;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        QElapsedTimer t;
        t.start();
        form.Timer1Timer();
        longestTick = std::max(longestTick, t.nsecsElapsed());
        if (!started && session.RxCount() > 0) {
            started = true;
            clock.start();
        }
        if (session.RxCount() >= total) loop.quit();
    });
    tick.start();
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const long rssAfter = residentKiB();
    const qsizetype lines = form.Memo1->Lines()->Count();
    std::fflush(stdout);
    std::printf("%-12s %7.1f MB shown in %5.2f s: %6.1f MB/s, longest tick %5.1f ms, "
                "%ld KiB resident for %lld lines (%.2f bytes per byte shown)\n",
                plot ? (std::string(kind) + "+plot").c_str() : kind, session.RxCount() / 1e6,
                seconds, session.RxCount() / 1e6 / seconds, longestTick / 1e6, rssAfter - rssBefore,
                (long long)lines,
                (rssAfter - rssBefore) * 1024.0 / std::max<double>(1, session.RxCount()));
    std::fflush(stdout);
    form.Disconnect1Click();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    const int64_t total = argc > 1 ? std::atoll(argv[1]) : 200'000'000;
    run("ascii-80", false, total);
    run("ascii-no-cr", false, total);
    run("hex", true, total / 2);
    run("numbers", false, total / 4);
    run("numbers", false, total / 4, true);
    run("ascii-80", false, total / 4, true);
    return 0;
}

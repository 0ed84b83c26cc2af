// How long the window goes without answering while Edit > Find searches a
// large view that a peer keeps flooding.
//
// The real windows, offscreen: the view filled with N received lines of 79
// characters (10,000,000 by default), then connected as a TCP client to a
// peer on 127.0.0.1 (a thread of its own) that sends 8 MiB a second of lines
// while the receive tick runs every 20 ms as in the program. Then, as a user
// at the keyboard, one key every 100 ms: Edit > Find, a one-byte text that
// is nowhere in the view, Enter five times, Shift+Enter five times. A thread
// pings the window every 2 ms (an event posted to it, as a window manager's
// ping is a message to it) and the bench prints, per step, the longest ping
// left unanswered and how long until the bar had its answer.
//
// The same keys run twice in one run: searching in slices as the bar does,
// and each search whole at once, as the bar did before (a slice without
// end), so the two are measured on the same machine at the same moment.
//
//   bench_find_window [lines]

#include "app/forms.h"
#include "connect/ConnectForm.h"
#include "platform/base/dialogs.h"
#include "platform/widgets/application.h"
#include "terminal/core/terminal_lines.h"
#include "terminal/view/find_bar.h"
#include "terminal/view/terminal_view.h"
#include "terminal/window/Unit1.h"
#include "tests/support/flood_peer.h"
#include "tests/support/temp_program.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Lines of readings, as a busy device sends them.
QByteArray readings() {
    QByteArray block;
    for (int i = 0; i < 1024; ++i)
        block += "temp=" + QByteArray::number(20000 + i) + " volt=" + QByteArray::number(i % 97) +
                 " status ok seq " + QByteArray::number(i).rightJustified(8, '0') + "\r\n";
    return block;
}

// Pings the window every 2 ms from a thread of its own; the answer is the
// window's event loop taking the ping. Keeps the longest wait since Reset.
class Pinger : public QObject {
public:
    Pinger() {
        thread_ = std::thread([this] {
            while (!stop_) {
                QCoreApplication::postEvent(this, new Ping(Clock::now()));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~Pinger() override {
        stop_ = true;
        thread_.join();
        QCoreApplication::removePostedEvents(this);
    }
    void Reset() { longest_ = {}; }
    double LongestMs() const { return std::chrono::duration<double, std::milli>(longest_).count(); }

protected:
    bool event(QEvent* e) override {
        if (e->type() != PingType) return QObject::event(e);
        longest_ = std::max(longest_, Clock::now() - static_cast<Ping*>(e)->sent);
        return true;
    }

private:
    static constexpr QEvent::Type PingType = QEvent::Type(QEvent::User + 17);
    struct Ping : QEvent {
        explicit Ping(Clock::time_point at) : QEvent(PingType), sent(at) {}
        Clock::time_point sent;
    };

    std::thread thread_;
    std::atomic<bool> stop_{false};
    Clock::duration longest_{};
};

QByteArray line(qsizetype i) {
    QByteArray text = "[14:03:27] REMOTE >temp=" + QByteArray::number(20000 + i % 9000) +
                      " volt=" + QByteArray::number(i % 97) + " status ok seq " +
                      QByteArray::number(i).rightJustified(10, '0');
    text.resize(79, ' ');
    return text;
}

void waitMs(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Posts a key to the find box, as the keyboard would.
void key(QWidget* to, int code, Qt::KeyboardModifiers mods = {}, const QString& text = {}) {
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, code, mods, text));
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, code, mods, text));
}

struct Step {
    const char* what;
    std::function<void(TFindBar*)> press; // one key
    int presses;
};

void measure(TFindBar* bar, Pinger& pinger, const char* how) {
    const Step steps[] = {
        {"typing '~' (nowhere)", [](TFindBar* b) { key(b->FindEdit, '~', {}, "~"); }, 1},
        {"Enter x5", [](TFindBar* b) { key(b->FindEdit, Qt::Key_Return); }, 5},
        {"Shift+Enter x5", [](TFindBar* b) { key(b->FindEdit, Qt::Key_Return, Qt::ShiftModifier); },
         5},
    };
    std::printf("  %s:\n", how);
    for (const Step& step : steps) {
        waitMs(200);
        pinger.Reset();
        QElapsedTimer answer;
        answer.start();
        for (int i = 0; i < step.presses; ++i) {
            step.press(bar);
            waitMs(100);
        }
        while (bar->Searching() || bar->FindStatus->text() != QStringLiteral("Not found"))
            waitMs(1);
        std::printf("    %-22s longest unanswered ping %7.1f ms, answer after %7.1f ms\n",
                    step.what, pinger.LongestMs(), double(answer.nsecsElapsed()) / 1e6);
        std::fflush(stdout);
    }
    key(bar->FindEdit, Qt::Key_Escape);
    waitMs(100);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    const qsizetype count = argc > 1 ? std::atoll(argv[1]) : 10'000'000;
    const TempProgramFolder folder;
    SetDialogHandler([](const DialogRequest&) { return int(mrOk); });
    TForms forms;
    TForm1& form = forms.main();
    form.show();
    form.FirstShow = false; // no connection dialog: the bench connects by itself

    QElapsedTimer fill;
    fill.start();
    TTerminalLines& lines = *form.Memo1->Lines();
    lines.BeginUpdate();
    for (qsizetype i = 0; i < count; ++i)
        lines.Add(line(i));
    lines.Add(" ");
    lines.EndUpdate();
    std::printf("bench_find_window: %lld lines of 79 characters, filled in %.0f ms; "
                "a peer sends 8 MiB/s meanwhile\n",
                static_cast<long long>(lines.Count()), double(fill.elapsed()));

    FloodPeer peer(readings(), {.bytesPerSecond = 8 << 20});
    TConnect& dialog = forms.connect();
    dialog.SetPageIndex(1);
    dialog.SetClientChosen(true);
    dialog.ClientAddressEdit->setText("127.0.0.1");
    dialog.ClientPortEdit->setText(QString::number(peer.port()));
    dialog.Button2Click();
    waitMs(500);

    Pinger pinger;
    form.Find1Click();
    TFindBar* bar = form.FindBar;
    const int slice = bar->SliceMs;
    measure(bar, pinger, "in slices (now)");
    bar->SliceMs = INT_MAX;
    form.Find1Click();
    measure(bar, pinger, "each search whole, at once (before)");
    bar->SliceMs = slice;
    std::printf("  received meanwhile: %.1f MB\n",
                form.Memo1->Lines()->Count() > 0 ? double(forms.session().RxCount()) / 1e6 : 0.0);
    form.Disconnect1Click();
    return 0;
}

// Talking to shells and boot loaders: the line end Enter and "Send" add,
// and typing straight into the terminal view, end to end in the real
// window against a loopback peer and a pty that answers as a shell does.

#include "platform/files/profile.h"
#include "platform/widgets/status_bar.h"
#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_view.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/main_window.h"
#include "tests/support/pty_pair.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

using Lines = QList<QByteArray>;

const QByteArray Prompt = "uart:~$ ";

// The device's end of the pty, in a thread: a shell that edits its line as
// one does. It echoes what it reads, rubs out a character for BS or DEL
// with "\b \b", ends the line at CR with CR LF and answers it, then prompts
// again; Ctrl+C drops the line.
class ShellStandIn {
public:
    explicit ShellStandIn(int fd) : thread_([this, fd] { run(fd); }) {}
    ~ShellStandIn() {
        stop_ = true;
        thread_.join();
    }
    // Every byte it has read.
    QByteArray got() const {
        std::lock_guard lock(mutex_);
        return got_;
    }

private:
    static QByteArray answer(const QByteArray& line) {
        if (line == "version") return "Zephyr version 3.6.0\r\n";
        if (line.isEmpty()) return {};
        return line + ": command not found\r\n";
    }
    static void writeAll(int fd, QByteArray bytes) {
        while (!bytes.isEmpty()) {
            const ssize_t n = ::write(fd, bytes.constData(), size_t(bytes.size()));
            if (n > 0) {
                bytes.remove(0, n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return;
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 20);
        }
    }
    void run(int fd) {
        writeAll(fd, Prompt);
        QByteArray line;
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) continue;
            QByteArray out;
            for (ssize_t i = 0; i < n; ++i) {
                const char c = buffer[i];
                if (c == '\r') {
                    out += "\r\n" + answer(line) + Prompt;
                    line.clear();
                } else if (c == '\b' || c == '\x7f') {
                    if (line.isEmpty()) continue;
                    line.chop(1);
                    out += "\b \b";
                } else if (c == '\x03') {
                    out += "^C\r\n" + Prompt;
                    line.clear();
                } else if (static_cast<unsigned char>(c) >= 32) {
                    line += c;
                    out += c;
                }
            }
            {
                std::lock_guard lock(mutex_);
                got_.append(buffer, n);
            }
            writeAll(fd, out);
        }
    }

    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    QByteArray got_;
    std::thread thread_;
};

class Typing : public MainWindowTest {
protected:
    FixedClock clock{QDateTime(QDate(2024, 12, 14), QTime(14, 3, 27))};

    void SetUp() override {
        // Keys and shortcuts reach the focused control of the active window.
        form().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    }

    void press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        w->setFocus();
        QTest::keyClick(w, key, mods);
    }
    QByteArray settings() const { return program.read(program.iniPath()); }
};

class LineEndForSends : public Typing {
protected:
    LoopbackServer server;

    void connectToPeer() {
        ASSERT_TRUE(MainWindowTest::connectToPeer(server));
        form().Memo1->Lines()->Clear();
        form().Memo1->Lines()->Add(" ");
        session().ResetCounters();
    }
    QByteArray peerGot(qsizetype n) {
        WaitUntil([&] { return server.peer(0).received().size() >= n; });
        RunEventLoop(50); // and nothing more
        return server.peer(0).received();
    }
    void choose(TSendLineEnd end) { form().SendLineEnd1[size_t(end)]->trigger(); }
};

TEST_F(LineEndForSends, EnterAndSendAddTheChosenEndAndEchoItTheHistoryKeepsTheText) {
    connectToPeer();
    EXPECT_TRUE(form().SendLineEnd1[0]->isChecked()); // None, as the first design sends
    const struct {
        TSendLineEnd end;
        QByteArray wire;
        Lines shown; // the echo and what follows it
    } cases[] = {
        {TSendLineEnd::None, "version", {"[14:03:27] LOCAL  >version", " "}},
        {TSendLineEnd::Cr, "version\r", {"[14:03:27] LOCAL  >version\r", " "}},
        {TSendLineEnd::Lf, "version\n", {"[14:03:27] LOCAL  >version\n", " "}},
        {TSendLineEnd::CrLf, "version\r\n", {"[14:03:27] LOCAL  >version", "", " "}},
    };
    QByteArray wire;
    for (const auto& c : cases) {
        SCOPED_TRACE(SendLineEndName(c.end));
        choose(c.end);
        EXPECT_EQ(form().SendLineEnd(), c.end);
        form().Memo1->Lines()->Clear();
        form().Memo1->Lines()->Add(" ");
        form().SendEdit->setText("version");
        press(form().SendEdit, Qt::Key_Return);
        wire += c.wire;
        EXPECT_EQ(peerGot(wire.size()), wire);
        EXPECT_EQ(session().TxCount(), wire.size());
        EXPECT_EQ(lines(), c.shown);
    }
    // "Send" the same as Enter; the history has the texts alone.
    form().SendEdit->setText("STATUSREAD 3");
    RunHandler([&] { form().Button2Click(); });
    wire += "STATUSREAD 3\r\n";
    EXPECT_EQ(peerGot(wire.size()), wire);
    EXPECT_EQ(form().HistoryEntries(),
              Lines({"version", "version", "version", "version", "STATUSREAD 3"}));

    // "Send with CR/LF" stays CR LF; Send Special, the function keys and the
    // script send their texts as they are.
    choose(TSendLineEnd::Cr);
    form().SendEdit->setText("a");
    RunHandler([&] { form().Button1Click(); });
    form().SendEdit->setText("b$0A");
    RunHandler([&] { form().Button3Click(); });
    form().FEdit(2)->setText("c");
    press(form().SendEdit, Qt::Key_F2);
    wire += "a\r\nb\nc";
    EXPECT_EQ(peerGot(wire.size()), wire);
    EXPECT_EQ(session().TxCount(), wire.size());
}

TEST_F(LineEndForSends, IsRememberedAndWrittenOnlyOnceChosen) {
    ASSERT_TRUE(closeMainWindow());
    destroyForms();
    const QByteArray untouched = settings();
    for (const char* key : {"SendLineEnd", "TypeIntoTerminal", "Backspace", "TypedEcho"})
        EXPECT_FALSE(untouched.contains(key)) << key;

    openForms();
    choose(TSendLineEnd::Lf);
    form().TypeIntoTerminal1->trigger();
    form().BackspaceSendsDel1->trigger();
    ASSERT_TRUE(closeMainWindow());
    destroyForms();
    const TIniFile ini(program.iniPath());
    EXPECT_EQ(ini.ReadString("Connection", "SendLineEnd", ""), "LF");
    EXPECT_EQ(ini.ReadString("View", "TypeIntoTerminal", ""), "1");
    EXPECT_EQ(ini.ReadString("View", "Backspace", ""), "DEL");
    EXPECT_FALSE(settings().contains("TypedEcho"));

    openForms();
    EXPECT_TRUE(form().SendLineEnd1[size_t(TSendLineEnd::Lf)]->isChecked());
    EXPECT_TRUE(form().TypeIntoTerminal1->isChecked());
    EXPECT_TRUE(form().BackspaceSendsDel1->isChecked());
    EXPECT_FALSE(form().EchoTypedKeys1->isChecked());
    EXPECT_TRUE(form().TypingStatus->isVisibleTo(&form()));
}

class TypingIntoAShell : public Typing {
protected:
    PtyPair device{3};

    void connectSerial() {
        TConnect& d = dialog();
        d.SetPageIndex(0);
        d.PortEdit->setText("3");
        QTimer::singleShot(0, &d, [&d] {
            RunHandler([&d] { d.Button2Click(); });
            if (d.isVisible()) d.reject();
        });
        RunHandler([&] { form().Connect1Click(); });
        ASSERT_EQ(session().ConnectionMode(), cmRS232);
        // The dialog has gone: the main window is the active one again.
        form().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    }
    // Types into the view as the user does, with the view focused.
    void keys(const QString& text) {
        form().Memo1->setFocus();
        QTest::keyClicks(form().Memo1, text);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        form().Memo1->setFocus();
        QTest::keyClick(form().Memo1, k, mods);
    }
    bool deviceGot(const ShellStandIn& shell, const QByteArray& bytes) {
        return tickUntil([&] { return shell.got() == bytes; }, 5000);
    }
    bool shown(const QByteArray& line) {
        return tickUntil([&] { return lines().contains(line); }, 5000);
    }
};

TEST_F(TypingIntoAShell, KeysGoToTheDeviceAndItsEchoShowsTheLineAsTyped) {
    QApplication::clipboard()->setText("help\nversion"); // before the shell reads
    form().FEdit(1)->setText("F1 TEXT");
    RunHandler([&] { form().LineEnd1Click(TLineEnds::Any); });
    form().AnsiColours1->trigger();
    connectSerial();
    ShellStandIn shell(device.masterFd());
    ASSERT_TRUE(shown("[14:03:27] REMOTE >" + Prompt));
    EXPECT_FALSE(form().TypingStatus->isVisibleTo(&form()));

    // Off: keys in the view go nowhere.
    keys("x");
    form().TypeIntoTerminal1->trigger();
    // Focus moves once the window is active again, which a loaded machine
    // can delay by an event or two.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form().Memo1->hasFocus(); }, 2000));
    EXPECT_TRUE(form().TypingStatus->isVisibleTo(&form()));
    session().ResetCounters();

    keys("verx");
    key(Qt::Key_Backspace);
    keys("sion");
    key(Qt::Key_Return);
    ASSERT_TRUE(deviceGot(shell, "verx\bsion\r"));
    ASSERT_TRUE(shown("[14:03:27] REMOTE >Zephyr version 3.6.0"));
    EXPECT_TRUE(tickUntil([&] { return lines().last() == "[14:03:27] REMOTE >" + Prompt; }));
    EXPECT_TRUE(lines().contains("[14:03:27] REMOTE >uart:~$ version"));
    EXPECT_EQ(session().TxCount(), 10);

    // Control, cursor and function keys as a terminal sends them; F1 goes
    // to the device, not to its text; Tab stays in the view.
    key(Qt::Key_C, Qt::ControlModifier);
    key(Qt::Key_Up);
    key(Qt::Key_F1);
    key(Qt::Key_Tab);
    QByteArray wire = "verx\bsion\r\x03\x1b[A\x1bOP\t";
    EXPECT_TRUE(deviceGot(shell, wire));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form().Memo1->hasFocus(); }, 2000));

    // Backspace as DEL, Enter as the chosen line end, each a choice.
    form().BackspaceSendsDel1->trigger();
    form().SendLineEnd1[size_t(TSendLineEnd::CrLf)]->trigger();
    keys("ab");
    key(Qt::Key_Backspace);
    key(Qt::Key_Return);
    wire += "ab\x7f\r\n";
    EXPECT_TRUE(deviceGot(shell, wire));

    // Paste: the clipboard, its line breaks as Enter sends them.
    form().SendLineEnd1[size_t(TSendLineEnd::Cr)]->trigger();
    form().Paste1->trigger();
    wire += "help\rversion";
    EXPECT_TRUE(deviceGot(shell, wire));

    // Echo on: typed bytes are LOCAL lines.
    form().EchoTypedKeys1->trigger();
    key(Qt::Key_Return);
    wire += "\r";
    EXPECT_TRUE(deviceGot(shell, wire));
    EXPECT_TRUE(lines().contains("[14:03:27] LOCAL  >\r"));

    // Away from the view the send box, the history and the function keys
    // work as ever.
    form().SendEdit->setText("version");
    press(form().SendEdit, Qt::Key_Return);
    press(form().SendEdit, Qt::Key_F1);
    wire += "version\rF1 TEXT";
    EXPECT_TRUE(deviceGot(shell, wire));
    EXPECT_EQ(session().TxCount(), wire.size());

    // Off again with its shortcut from the view: the view's keys go nowhere.
    key(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(form().TypeIntoTerminal1->isChecked());
    keys("zz");
    RunEventLoop(100);
    EXPECT_EQ(shell.got(), wire);
}

} // namespace

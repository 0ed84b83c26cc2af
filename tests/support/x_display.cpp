/*
 * Runs a private X server and works it through short-lived command-line clients. The constructor
 * starts Xvfb and waits for its display number; until that arrives name_ stays empty, which is
 * what ok() looks at and what environment() passes on as DISPLAY. Queries and input calls each run
 * one xdotool process in that environment, block until it ends and read what it printed. Waits for
 * windows repeat such a query through Eventually, which serves the event loop between looks.
 */
#include "tests/support/x_display.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

namespace {

constexpr int kToolTimeoutMs = 20000;

// One run of an X client on the display; false when it failed or hung.
bool runClient(const QProcessEnvironment& env, const QString& program, const QStringList& args,
               QByteArray* out) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(kToolTimeoutMs)) return false;
    if (!p.waitForFinished(kToolTimeoutMs)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    // Filled in even when the exit status is bad, as windows() relies on; a client that never
    // started or hung leaves it untouched.
    if (out) *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

bool Eventually(const std::function<bool()>& condition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Asked before the deadline is, so a condition that came true during the last pause still
        // counts, and a timeout of 0 gives one look.
        if (condition()) return true;
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// The anchors rule out longer names that merely contain the text, and a backslash makes each
// special character literal: "a.b (1)" becomes "^a\.b \(1\)$".
QString ExactName(const QString& text) {
    static const QString special = QStringLiteral(".[]()*+?{}|^$\\");
    QString escaped = QStringLiteral("^");
    for (const QChar c : text) {
        if (special.contains(c)) escaped += '\\';
        escaped += c;
    }
    return escaped + '$';
}

XDisplay::XDisplay() {
    // Xvfb picks a free display number and writes it to our pipe, so tests
    // running side by side never meet on one display. Without -noreset it
    // would start over each time its last client leaves (an xdotool call, a
    // program that ended), refusing whoever comes in meanwhile.
    server_.setProgram(QStringLiteral("Xvfb"));
    server_.setArguments(
        {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"});
    // Keeps Xvfb's messages out of the number read from standard output, and available for error_
    // when it fails.
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    server_.start();
    if (!server_.waitForStarted(kToolTimeoutMs)) {
        error_ = QStringLiteral("Xvfb did not start: ") + server_.errorString();
        return;
    }
    QByteArray number;
    const bool told = Eventually(
        [&] {
            server_.waitForReadyRead(10);
            number += server_.readAllStandardOutput();
            // The number may come in pieces, and the newline marks it complete: "98" and a newline
            // give ":98". A server that has exited ends the wait too, instead of using up the
            // whole time.
            return number.contains('\n') || server_.state() == QProcess::NotRunning;
        },
        kToolTimeoutMs);
    bool isNumber = false;
    const int display = number.trimmed().toInt(&isNumber);
    // told is also true when the server exited; without a number in the text it is then toInt that
    // fails.
    if (!told || !isNumber) {
        error_ = QStringLiteral("Xvfb gave no display number: ") +
                 QString::fromLocal8Bit(server_.readAllStandardError());
        return;
    }
    name_ = QStringLiteral(":%1").arg(display);
}

XDisplay::~XDisplay() {
    if (server_.state() == QProcess::NotRunning) return;
    // SIGTERM first, so that Xvfb can remove its lock file and socket; a kill gives it no chance
    // to.
    server_.terminate();
    if (!server_.waitForFinished(5000)) {
        server_.kill();
        server_.waitForFinished();
    }
}

QProcessEnvironment XDisplay::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name_);
    // A toolkit that finds a Wayland display may prefer it and open its windows on the user's
    // desktop. XAUTHORITY would name the login file of another display.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XAUTHORITY"));
    return env;
}

bool XDisplay::xdotool(const QStringList& args, QByteArray* out) const {
    return runClient(environment(), QStringLiteral("xdotool"), args, out);
}

QList<WindowId> XDisplay::windows(const QString& nameExpression) const {
    QByteArray out;
    // Exit status 1 only says that nothing matched.
    xdotool({"search", "--onlyvisible", "--name", nameExpression}, &out);
    QList<WindowId> found;
    for (const QByteArray& line : out.split('\n')) {
        bool ok = false;
        // One id comes per line; the empty piece after the last newline does not convert and is
        // dropped.
        const WindowId id = line.trimmed().toULongLong(&ok);
        if (ok) found.append(id);
    }
    return found;
}

WindowId XDisplay::waitForWindow(const QString& exactName, int timeoutMs) const {
    WindowId found = 0;
    Eventually(
        [&] {
            const QList<WindowId> all = windows(ExactName(exactName));
            // Two windows of the same name count as none, so the wait goes on until exactly one is
            // left or the time is up.
            found = all.size() == 1 ? all.front() : 0;
            return found != 0;
        },
        timeoutMs);
    return found;
}

bool XDisplay::waitUntilGone(const QString& exactName, int timeoutMs) const {
    return Eventually([&] { return windows(ExactName(exactName)).isEmpty(); }, timeoutMs);
}

QString XDisplay::windowName(WindowId window) const {
    QByteArray out;
    if (!xdotool({"getwindowname", QString::number(window)}, &out)) return QString();
    // Takes off just the newline that xdotool adds, so blanks at the end of a window's name
    // survive.
    if (out.endsWith('\n')) out.chop(1);
    return QString::fromUtf8(out);
}

QRect XDisplay::geometry(WindowId window) const {
    QByteArray out;
    if (!xdotool({"getwindowgeometry", "--shell", QString::number(window)}, &out)) return {};
    // The output is lines such as X=10 and WIDTH=200. Moving keeps the size and resizing keeps the
    // corner, so their order does not matter: both ways the left edge is 10 and the right one 209.
    QRect r;
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> kv = line.split('=');
        if (kv.size() != 2) continue;
        const int v = kv[1].toInt();
        if (kv[0] == "X") r.moveLeft(v);
        if (kv[0] == "Y") r.moveTop(v);
        if (kv[0] == "WIDTH") r.setWidth(v);
        if (kv[0] == "HEIGHT") r.setHeight(v);
    }
    return r;
}

bool XDisplay::keys(WindowId window, const QStringList& keys) const {
    // xdotool runs chained commands in order, and --sync holds the keys back until the focus has
    // really changed; otherwise the first ones could reach another window.
    return xdotool(QStringList{"windowfocus", "--sync", QString::number(window), "key"} + keys);
}

// Each byte is taken as one Latin-1 character, so byte 0xE9 is typed as é. The keystrokes are 20
// ms apart.
bool XDisplay::type(WindowId window, const QByteArray& text) const {
    return xdotool({"windowfocus", "--sync", QString::number(window), "type", "--delay", "20",
                    QString::fromLatin1(text)});
}

bool XDisplay::click(WindowId window, int x, int y) const {
    // No --sync on the move: it waits for the pointer to move, which never
    // comes when it is already there. The server takes the click after the
    // move all the same.
    return xdotool({"windowfocus", "--sync", QString::number(window), "mousemove", "--window",
                    QString::number(window), QString::number(x), QString::number(y), "click", "1"});
}

bool XDisplay::screenshot(WindowId window, const QString& pngPath) const {
    // No X window has the id 0, so it is free to stand for the root window. The png: prefix below
    // sets the format whatever the file's ending.
    const QString target = window ? QString::number(window) : QStringLiteral("root");
    return runClient(environment(), QStringLiteral("import"),
                     {"-window", target, QStringLiteral("png:") + pngPath}, nullptr);
}

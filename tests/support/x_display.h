#pragma once
// A virtual X display of its own (Xvfb on a free display number) and the
// user's hands on it: keys, typed text and mouse clicks sent with xdotool as
// real input events, windows found by their names.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

using WindowId = quint64;

// Runs the event loop (so that the TCP peers keep working) and looks at the
// condition every 50 ms until it holds or the time is up; its last answer.
bool Eventually(const std::function<bool()>& condition, int timeoutMs = 30000);

class XDisplay {
public:
    XDisplay(); // starts Xvfb; ok() tells whether it came up
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool ok() const { return !name_.isEmpty(); }
    QString error() const { return error_; }
    QString name() const { return name_; } // ":N"
    qint64 serverPid() const { return server_.processId(); }
    // The environment for a program on this display.
    QProcessEnvironment environment() const;

    // Visible windows whose name matches the (POSIX extended) expression.
    QList<WindowId> windows(const QString& nameExpression) const;
    // The one visible window named exactly so, waited for; 0 when none came.
    WindowId waitForWindow(const QString& exactName, int timeoutMs = 30000) const;
    bool waitUntilGone(const QString& exactName, int timeoutMs = 30000) const;
    QString windowName(WindowId window) const;
    QRect geometry(WindowId window) const;

    // Input goes to the window that has the keyboard focus: each call first
    // gives it to the window (there is no window manager to do so).
    bool keys(WindowId window, const QStringList& keys) const; // "alt+f", "Return", ...
    bool type(WindowId window, const QByteArray& text) const;  // as typed on the keyboard
    bool click(WindowId window, int x, int y) const;           // left button, window coordinates
    bool screenshot(WindowId window, const QString& pngPath) const; // 0: the whole screen

private:
    bool xdotool(const QStringList& args, QByteArray* out = nullptr) const;

    QProcess server_;
    QString name_;
    QString error_;
};

// Escapes text for an exact match in a POSIX extended expression.
QString ExactName(const QString& text);

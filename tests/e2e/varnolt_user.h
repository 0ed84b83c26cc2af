#pragma once
// The program running on a virtual display, and a user at its keyboard and
// mouse. Every action goes in as real input events; every answer comes from
// what a user can see: window captions, and the files the program writes.
// Each action waits for its visible outcome (a window that opens or closes)
// and returns false when it did not come in time.

#include "tests/support/temp_program.h"
#include "tests/support/x_display.h"

#include <QProcess>
#include <QRegularExpression>

#include <functional>

class VarnoltUser {
public:
    // Starts the program in the folder, with its command line, and waits
    // for its main window. InChild runs in the new process just before the
    // program starts (a lowered limit, say); it may only make system calls.
    VarnoltUser(const TempProgramFolder& folder, const XDisplay& display,
                const QStringList& arguments = {}, std::function<void()> InChild = {});
    ~VarnoltUser(); // a program still running is killed
    VarnoltUser(const VarnoltUser&) = delete;
    VarnoltUser& operator=(const VarnoltUser&) = delete;

    bool started() const { return window_ != 0; }
    WindowId window() const { return window_; }
    bool running() const { return process_.state() == QProcess::Running; }
    QString caption() const;
    bool waitCaption(const QString& exact, int timeoutMs = 30000) const;
    bool waitCaption(const QRegularExpression& pattern, int timeoutMs = 30000) const;
    // Everything the program wrote to its standard output and error.
    QByteArray output() const;

    // ---- The connection dialog ----
    static const QString DialogCaption;
    WindowId waitForDialog() const; // 0 when it did not open
    bool openDialog() const;        // Connection > Connect
    bool cancelDialog() const;      // Escape
    bool connectShown() const;      // Enter: Connect with what the dialog shows
    bool connectTcpClient(const QByteArray& address, quint16 port) const;
    bool connectTcpServer(quint16 port) const;

    // ---- Menus ----
    // Alt+letter opens a menu with its first entry highlighted; Down moves on.
    bool menu(char letter, int downs) const;
    bool disconnect() const { return menu('c', 1); }
    bool asAscii() const { return menu('v', 0); }
    bool asHex() const { return menu('v', 1); }
    // File > Save Terminal Data, typing the path into the file dialog; the
    // file's bytes once written (empty when it was not).
    QByteArray saveTerminalData(const QString& path) const;
    // File > Log to File, typing the path into the file dialog; again, it
    // stops the log.
    bool startLog(const QString& path) const;
    bool stopLog() const { return menu('f', 3); }
    bool timeStampsWithMilliseconds() const { return menu('v', 2); }
    // Ctrl+F, then the text typed into the find bar.
    bool find(const QByteArray& text) const;
    // File > Exit, then waits for the program to end; its exit code, or -1.
    int exit() const;
    bool waitFinished(int timeoutMs = 30000) const;

    // ---- The send row ----
    bool setSendText(const QByteArray& text) const; // click into the box, replace its text
    bool pressEnter() const { return key("Return"); }
    bool clickSend() const;
    bool clickSendWithCrLf() const;
    bool clickSendSpecial() const;
    bool key(const QString& key) const; // one key to the main window: "F2", "Up"

    // ---- The pages below the terminal view ----
    enum class Page { History, Script, FunctionKeys };
    bool showPage(Page page) const;
    bool setFunctionKeyText(int n, const QByteArray& text) const; // F1 to F8: in sight
    bool setScript(const QList<QByteArray>& lines) const;         // Enter between them
    bool clickEchoLocally() const;
    bool clickScriptSend() const;
    bool clickScriptSendSpecial() const;
    // Beside the keys: the key chosen is F1 at first; the interval typed in,
    // then Start (or Stop).
    bool setRepeatInterval(int ms) const;
    bool clickRepeat() const;

private:
    // Places are measured from the window's edges: the send row and the
    // pages keep to the bottom, the buttons to the right.
    bool clickFromBottom(int x, int fromBottom) const;
    bool clickFromBottomRight(int fromRight, int fromBottom) const;

    const TempProgramFolder& folder_;
    const XDisplay& display_;
    mutable QProcess process_;
    WindowId window_ = 0;
};

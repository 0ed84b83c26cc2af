#include "tests/e2e/varnolt_user.h"

#include <QFile>
#include <QFileInfo>

const QString VarnoltUser::DialogCaption = QStringLiteral("Varnolt - Connection Settings");

VarnoltUser::VarnoltUser(const TempProgramFolder& folder, const XDisplay& display,
                         const QStringList& arguments, std::function<void()> InChild)
    : folder_(folder), display_(display) {
    QProcessEnvironment env = display.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Time stamps as 14:03:27 and dates as 12/14/24, whatever the machine's
    // own locale says.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    env.insert(QStringLiteral("HOME"), folder.home());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.home() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.runtime());
    env.remove(QStringLiteral("SESSION_MANAGER"));
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(folder.folder());
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(folder.aside(QStringLiteral("output.txt")));
    if (InChild) process_.setChildProcessModifier(InChild);
    process_.start(folder.exe(), arguments);
    if (!process_.waitForStarted(30000)) return;
    // Its caption is "Varnolt" until a link is in use; a link from the
    // command line can be in use, and named there, before the window is seen.
    Eventually([&] {
        const QList<WindowId> main = display_.windows(QStringLiteral("^Varnolt( - \\[.*\\])?$"));
        window_ = main.size() == 1 ? main.front() : 0;
        return window_ != 0;
    });
}

VarnoltUser::~VarnoltUser() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(10000);
}

QString VarnoltUser::caption() const {
    return display_.windowName(window_);
}

bool VarnoltUser::waitCaption(const QString& exact, int timeoutMs) const {
    return Eventually([&] { return caption() == exact; }, timeoutMs);
}

bool VarnoltUser::waitCaption(const QRegularExpression& pattern, int timeoutMs) const {
    return Eventually([&] { return pattern.match(caption()).hasMatch(); }, timeoutMs);
}

QByteArray VarnoltUser::output() const {
    QFile f(folder_.aside(QStringLiteral("output.txt")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ---- The connection dialog ----

WindowId VarnoltUser::waitForDialog() const {
    return display_.waitForWindow(DialogCaption);
}

bool VarnoltUser::openDialog() const {
    return menu('c', 0) && waitForDialog() != 0;
}

bool VarnoltUser::cancelDialog() const {
    const WindowId dialog = waitForDialog();
    return dialog && display_.keys(dialog, {"Escape"}) && display_.waitUntilGone(DialogCaption);
}

bool VarnoltUser::connectShown() const {
    // The tab row has the focus when the dialog opens: Enter is the default
    // button, Connect.
    const WindowId dialog = waitForDialog();
    return dialog && display_.keys(dialog, {"Return"}) && display_.waitUntilGone(DialogCaption);
}

bool VarnoltUser::connectTcpClient(const QByteArray& address, quint16 port) const {
    // From the "RS232" page: Ctrl+Tab shows "TCP/IP"; Tab walks "Be a
    // server", its port, then the client's address and port, each edit box
    // with its text selected so that typing replaces it.
    const WindowId dialog = waitForDialog();
    return dialog && display_.keys(dialog, {"ctrl+Tab", "Tab", "Tab", "Tab"}) &&
           display_.type(dialog, address) && display_.keys(dialog, {"Tab"}) &&
           display_.type(dialog, QByteArray::number(port)) && display_.keys(dialog, {"Return"}) &&
           display_.waitUntilGone(DialogCaption);
}

bool VarnoltUser::connectTcpServer(quint16 port) const {
    // From the "RS232" page: the first Tab on "TCP/IP" reaches "Be a server";
    // Space chooses it, the next Tab its port.
    const WindowId dialog = waitForDialog();
    return dialog && display_.keys(dialog, {"ctrl+Tab", "Tab", "space", "Tab"}) &&
           display_.type(dialog, QByteArray::number(port)) && display_.keys(dialog, {"Return"}) &&
           display_.waitUntilGone(DialogCaption);
}

// ---- Menus ----

bool VarnoltUser::menu(char letter, int downs) const {
    QStringList keys{QStringLiteral("alt+") + QChar(letter)};
    for (int i = 0; i < downs; ++i)
        keys << QStringLiteral("Down");
    keys << QStringLiteral("Return");
    return display_.keys(window_, keys);
}

QByteArray VarnoltUser::saveTerminalData(const QString& path) const {
    static const QString title = QStringLiteral("Save Terminal Data");
    QFile::remove(path);
    // File: Open Script, Save Script, then Save Terminal Data.
    if (!menu('f', 2)) return {};
    const WindowId dialog = display_.waitForWindow(title);
    // The name box has the focus; it may still hold the last name chosen.
    if (!dialog || !display_.keys(dialog, {"ctrl+a"}) || !display_.type(dialog, path.toUtf8()) ||
        !display_.keys(dialog, {"Return"}) || !display_.waitUntilGone(title))
        return {};
    // The capture is written in one step once the dialog has closed.
    QByteArray bytes;
    Eventually([&] {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return false;
        bytes = f.readAll();
        return true;
    });
    return bytes;
}

bool VarnoltUser::startLog(const QString& path) const {
    static const QString title = QStringLiteral("Log to File");
    // File: Open Script, Save Script, Save Terminal Data, then Log to File.
    if (!menu('f', 3)) return false;
    const WindowId dialog = display_.waitForWindow(title);
    return dialog && display_.keys(dialog, {"ctrl+a"}) && display_.type(dialog, path.toUtf8()) &&
           display_.keys(dialog, {"Return"}) && display_.waitUntilGone(title);
}

bool VarnoltUser::find(const QByteArray& text) const {
    return display_.keys(window_, {"ctrl+f"}) && display_.type(window_, text);
}

int VarnoltUser::exit() const {
    if (!display_.keys(window_, {"alt+f", "x"}) || !waitFinished()) return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

bool VarnoltUser::waitFinished(int timeoutMs) const {
    return Eventually([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
}

// ---- The send row ----
// The places below are those of the window at its start size, measured from
// its bottom edge (status bar 23 pixels, send row 41, pages 153 with their
// tab row on top) and, for the buttons, from its right edge; each click aims
// at the middle of its control, so a wider or narrower font still hits it.

bool VarnoltUser::clickFromBottom(int x, int fromBottom) const {
    const QRect r = display_.geometry(window_);
    return r.height() > 0 && display_.click(window_, x, r.height() - fromBottom);
}

bool VarnoltUser::clickFromBottomRight(int fromRight, int fromBottom) const {
    const QRect r = display_.geometry(window_);
    return r.width() > 0 && display_.click(window_, r.width() - fromRight, r.height() - fromBottom);
}

bool VarnoltUser::setSendText(const QByteArray& text) const {
    return clickFromBottom(296, 44) && display_.keys(window_, {"ctrl+a"}) &&
           display_.type(window_, text);
}

bool VarnoltUser::clickSend() const {
    return clickFromBottomRight(253, 44);
}

bool VarnoltUser::clickSendWithCrLf() const {
    return clickFromBottomRight(153, 44);
}

bool VarnoltUser::clickSendSpecial() const {
    return clickFromBottomRight(53, 44);
}

bool VarnoltUser::key(const QString& key) const {
    return display_.keys(window_, {key});
}

// ---- The pages ----

bool VarnoltUser::showPage(Page page) const {
    const int x = page == Page::History ? 32 : page == Page::Script ? 92 : 170;
    return clickFromBottom(x, 204);
}

bool VarnoltUser::setFunctionKeyText(int n, const QByteArray& text) const {
    // Two columns, odd keys at the left, rows 32 pixels apart.
    const int x = n % 2 ? 195 : 547;
    const int row = (n - 1) / 2;
    return n >= 1 && n <= 8 && clickFromBottom(x, 171 - 32 * row) &&
           display_.keys(window_, {"ctrl+a"}) && display_.type(window_, text);
}

bool VarnoltUser::setScript(const QList<QByteArray>& lines) const {
    if (!clickFromBottom(300, 140) || !display_.keys(window_, {"ctrl+a", "Delete"})) return false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0 && !display_.keys(window_, {"Return"})) return false;
        if (!display_.type(window_, lines[i])) return false;
    }
    return true;
}

bool VarnoltUser::clickEchoLocally() const {
    return clickFromBottomRight(95, 121);
}

bool VarnoltUser::clickScriptSend() const {
    return clickFromBottomRight(55, 180);
}

bool VarnoltUser::clickScriptSendSpecial() const {
    return clickFromBottomRight(55, 149);
}

// Right of the second column of keys: the key list, the interval, the button.
bool VarnoltUser::setRepeatInterval(int ms) const {
    return clickFromBottom(752, 122) && display_.keys(window_, {"ctrl+a"}) &&
           display_.type(window_, QByteArray::number(ms)) && display_.keys(window_, {"Tab"});
}

bool VarnoltUser::clickRepeat() const {
    return clickFromBottom(752, 91);
}

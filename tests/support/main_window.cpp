/*
 * Drives the program's real windows for tests by filling in the connection dialog's fields and
 * calling the button and timer handlers directly. The receive timer is stopped when the windows
 * open, so received data moves into the view when a test ticks, and waiting for it means ticking
 * inside the event loop. Results are read back from the view's lines, with helpers that strip the
 * stamps or rejoin the payloads for comparison with what was sent.
 */
#include "tests/support/main_window.h"

#include "platform/base/dialogs.h"
#include "platform/widgets/status_bar.h"
#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_view.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

QByteArray ReceivedPayloads(const QList<QByteArray>& lines, bool hex, qsizetype from) {
    QByteArray shown;
    for (const QByteArray& line : lines.mid(from)) {
        const qsizetype at = line.indexOf("] REMOTE >");
        // The marker is 10 characters long, so the payload starts at at + 10. Lines without a
        // leading stamp and this marker are skipped.
        if (line.startsWith('[') && at > 0) shown += line.mid(at + 10);
    }
    return hex ? QByteArray::fromHex(shown) : shown;
}

QByteArray AsShown(QByteArray bytes, bool hex) {
    if (hex) return bytes;
    // CR has to go before the loop, which would otherwise turn it into code 7 too. "A\r\n" becomes
    // "A" followed by one byte 7.
    bytes.replace('\r', "");
    for (char& c : bytes)
        if (static_cast<unsigned char>(c) < 32) c = 7;
    return bytes;
}

MainWindowTest::MainWindowTest() {
    program.write(QStringLiteral("varnolt.txt"), "Varnolt help\r\n");
    openForms();
}

MainWindowTest::~MainWindowTest() {
    destroyForms();
}

void MainWindowTest::openForms() {
    forms_ = std::make_unique<TForms>();
    form().show();
    form().Timer1->stop(); // ticks by hand: the first tick would open the dialog
    form().FirstShow = false;
}

bool MainWindowTest::closeMainWindow() {
    return form().close();
}

void MainWindowTest::destroyForms() {
    forms_.reset();
}

void MainWindowTest::tick() {
    RunHandler([this] { form().Timer1Timer(); });
}

bool MainWindowTest::tickUntil(const std::function<bool()>& condition, int timeoutMs) {
    return WaitUntil(
        [&] {
            // Ticks before asking, so that the condition sees what this tick brought in; at least
            // one tick runs even when it already holds.
            tick();
            return condition();
        },
        timeoutMs);
}

void MainWindowTest::connectClient(const QByteArray& address, quint16 port) {
    dialog().SetPageIndex(1);
    dialog().SetClientChosen(true);
    dialog().ClientAddressEdit->setText(QString::fromLatin1(address));
    dialog().ClientPortEdit->setText(QString::number(port));
    RunHandler([this] { dialog().Button2Click(); });
}

bool MainWindowTest::connectToPeer(LoopbackServer& server) {
    connectClient("127.0.0.1", server.port());
    // The server may accept before the session has noticed, so both sides are waited for in turn.
    return server.waitForClients(1) &&
           WaitUntil([&] { return session().ControlSocket()->IsConnected(); });
}

void MainWindowTest::listen(quint16 port) {
    dialog().SetPageIndex(1);
    dialog().ServerRadio->setChecked(true);
    dialog().ServerPortEdit->setText(QString::number(port));
    RunHandler([this] { dialog().Button2Click(); });
}

void MainWindowTest::listenAnywhere() {
    listen(0);
    form().Memo1->Lines()->Clear();
}

QList<QByteArray> MainWindowTest::lines() const {
    QList<QByteArray> list;
    const TTerminalLines& l = *form().Memo1->Lines();
    for (qsizetype i = 0; i < l.Count(); ++i)
        list.append(l.Strings(i));
    return list;
}

QList<QByteArray> MainWindowTest::unstampedLines() const {
    QList<QByteArray> list = lines();
    for (QByteArray& line : list) {
        const qsizetype close = line.indexOf(']');
        // Keeps both brackets and replaces what lies between: in "[12:30:05] x" the closing one is
        // at 9, so 8 characters from index 1 become "t", giving "[t] x".
        if (line.startsWith('[') && close > 0) line.replace(1, close - 1, "t");
    }
    return list;
}

QString MainWindowTest::panel(int i) const {
    return form().StatusBar1->PanelText(i);
}

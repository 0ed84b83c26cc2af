#pragma once
// The link session and the program's windows, created and wired as the
// program does it, in a temp program folder of the test's own, with every
// box captured. The receive tick is run by hand, so no test waits on the
// connection dialog that the first real tick opens.

#include "app/forms.h"
#include "connect/ConnectForm.h"
#include "session/link_session.h"
#include "terminal/window/Unit1.h"
#include "tests/support/dialog_capture.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/temp_program.h"

#include <gtest/gtest.h>
#include <memory>

// The payloads of the received lines put back together, from line `from` on:
// in hex the bytes themselves; in ASCII as shown (no CR, control bytes code 7).
QByteArray ReceivedPayloads(const QList<QByteArray>& lines, bool hex, qsizetype from = 0);
// Received bytes as ReceivedPayloads gives them back.
QByteArray AsShown(QByteArray bytes, bool hex);

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest();
    ~MainWindowTest() override;

    // Creates the four windows (again, after closeForms) and shows the main one.
    void openForms();
    // Closes the main window as the user does; true when it closed.
    bool closeMainWindow();
    void destroyForms();

    TForm1& form() const { return forms_->main(); }
    TConnect& dialog() const { return forms_->connect(); }
    TLinkSession& session() const { return forms_->session(); }
    TForms& forms() const { return *forms_; }

    // One receive tick, as Timer1 runs it.
    void tick();
    // Ticks until the condition holds (or a generous time is up).
    bool tickUntil(const std::function<bool()>& condition, int timeoutMs = 20000);

    // Connects through the dialog's Connect button, TCP/IP page.
    void connectClient(const QByteArray& address, quint16 port);
    void listen(quint16 port);
    // Connects as a client of the server and waits until the link is up;
    // false when it did not come up.
    bool connectToPeer(LoopbackServer& server);
    // A TCP server on a port the system picks, so that the tick takes what
    // the ring holds; the view emptied of its "Waiting for connection" line.
    void listenAnywhere();

    QList<QByteArray> lines() const;
    // The view's lines with their "[time]" stamps cut to "[t]".
    QList<QByteArray> unstampedLines() const;
    QString panel(int i) const;

    TempProgramFolder program;
    DialogCapture boxes;

private:
    std::unique_ptr<TForms> forms_;
};

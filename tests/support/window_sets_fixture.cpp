/*
 * Drives the program's windows as a user would, but with the receive timer stopped, so that the
 * test decides when a tick runs. Windows opened through the helpers pass through holdTicks; from
 * then on tick and tickUntil call the timer's handler directly. The connect helpers fill in the
 * window's own dialog, run its button handler and refresh the window's status.
 */
#include "tests/support/window_sets_fixture.h"

#include "connect/ConnectForm.h"
#include "platform/base/dialogs.h"
#include "session/link_session.h"
#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_view.h"
#include "terminal/window/Unit1.h"

#include <QLineEdit>
#include <QTimer>

WindowSetsTest::WindowSetsTest() : sets(std::make_unique<TWindowSets>()) {
    program.write(QStringLiteral("varnolt.txt"), "Varnolt help\r\n");
}

WindowSetsTest::~WindowSetsTest() {
    // The windows go while the temp folder and the dialog capture are still in place.
    sets.reset();
}

TForms& WindowSetsTest::openProgramWindow() {
    TForms& forms = sets->OpenProgramWindow();
    forms.main().show();
    holdTicks(forms);
    return forms;
}

TForms& WindowSetsTest::openNewWindow(TForms& from) {
    from.main().NewWindow1->trigger();
    TForms& forms = *sets->Windows().back();
    holdTicks(forms);
    return forms;
}

void WindowSetsTest::holdTicks(TForms& forms) {
    forms.main().Timer1->stop();
    forms.main().FirstShow = false;
}

void WindowSetsTest::tick(TForms& forms) {
    RunHandler([&] { forms.main().Timer1Timer(); });
}

bool WindowSetsTest::tickUntil(TForms& forms, const std::function<bool()>& condition) {
    return WaitUntil([&] {
        // The tick comes before each look, since with the timer stopped nothing else runs the
        // handler.
        tick(forms);
        return condition();
    });
}

bool WindowSetsTest::viewHolds(const TForms& forms, const QByteArray& text) {
    const TTerminalLines& lines = *forms.main().Memo1->Lines();
    for (qsizetype i = 0; i < lines.Count(); ++i)
        if (lines.View(i).contains(text)) return true;
    return false;
}

bool WindowSetsTest::connectClient(TForms& forms, LoopbackServer& server, int clients) {
    TConnect& dialog = forms.connect();
    dialog.SetPageIndex(1);
    dialog.SetClientChosen(true);
    dialog.ClientAddressEdit->setText(QStringLiteral("127.0.0.1"));
    dialog.ClientPortEdit->setText(QString::number(server.port()));
    RunHandler([&] { dialog.Button2Click(); });
    // Both ends must agree: the server has counted its client and the window's control socket
    // reports the connection.
    if (!server.waitForClients(clients) ||
        !WaitUntil([&] { return forms.session().ControlSocket()->IsConnected(); }))
        return false;
    forms.main().UpdateStatus(); // the caption, as the link shows it
    return true;
}

bool WindowSetsTest::connectSerial(TForms& forms, int port) {
    TConnect& dialog = forms.connect();
    dialog.SetPageIndex(0);
    dialog.PortEdit->setText(QString::number(port));
    // Cleared first, so that an mrOk left by an earlier connection cannot pass for this one.
    dialog.setResult(mrNone);
    RunHandler([&] { dialog.Button2Click(); });
    forms.main().UpdateStatus();
    return dialog.result() == mrOk;
}

void WindowSetsTest::restart() {
    // Assigning alone would build the new set while the old one still lived; a restart needs the
    // old one gone first.
    sets.reset();
    sets = std::make_unique<TWindowSets>();
}

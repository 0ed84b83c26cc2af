// TForm1: the status bar, the caption and title, the command log, and the
// TCP/IP link's reports.

#include "terminal/window/Unit1.h"

#include "platform/base/dialogs.h"
#include "platform/widgets/status_bar.h"
#include "terminal/core/status_text.h"

#include <QPushButton>

void TForm1::UpdateStatus() {
    const TStatusTexts s = StatusTexts(Session.StatusInput());

    for (int i = 0; i < int(s.panels.size()); ++i)
        if (s.panels[size_t(i)])
            StatusBar1->SetPanelText(i, QString::fromLatin1(*s.panels[size_t(i)]));
    for (QPushButton* b : {Button1, Button2, Button3, Button4, Button5})
        b->setEnabled(s.linkInUse);
    RepeatButton->setEnabled(s.linkInUse);
    if (!s.linkInUse) StopRepeat(); // the link has closed
    QString caption = QString::fromLatin1(
        CaptionText(s.linkInUse, s.linkInUse ? GetConnectionText() : QByteArray()));
    // A profile's window says which one it is.
    if (!WindowFiles.profile.isEmpty()) caption += QStringLiteral(" (%1)").arg(WindowFiles.profile);
    if (windowTitle() != caption) setWindowTitle(caption);
    SetApplicationTitle(QString::fromLatin1(
        TitleText(s.linkInUse, s.linkInUse ? GetConnectionText() : QByteArray())));
    if (Windows.LinkShown)
        Windows.LinkShown(s.linkInUse, s.linkInUse ? GetConnectionText() : QByteArray());
    updateSerialMenu();
}

QByteArray TForm1::GetConnectionText() {
    // The serial description reads the dialog's fields as they stand, so
    // after an edit that was cancelled it shows the edited ones.
    return ConnectionText(Session.ConnectionTextInput(Windows.ConnectFields()));
}

void TForm1::LogCommand(const QByteArray& Message) {
    AddTerminalLine(LinePrefixNow(TLineTag::Command) + Message);
}

void TForm1::LinkStatusChanged(TLinkEvent Event) {
    // The last words of a peer that closes come before "Disconnected".
    if (!showEverythingWaiting()) return;
    switch (Event) {
    case leListening:
        LogCommand("Waiting for connection " + GetConnectionText());
        break;
    case leConnecting:
        LogCommand("Trying to connect " + GetConnectionText());
        break;
    case leConnected:
        LogCommand("Connected " + GetConnectionText());
        break;
    case leDisconnected:
        StopRepeat(); // the peer is gone
        endReceivedStream(false);
        LogCommand("Disconnected " + GetConnectionText());
        break;
    default:
        break;
    }
    UpdateStatus();
}

// TForm1: the status bar, the caption and title, the command log, and the
// TCP/IP link's status callback.

#include "terminal/Unit1.h"

#include "connect/ConnectForm.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/widgets/status_bar.h"
#include "serial/serial32.h"
#include "terminal/status_text.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

// Gathers facts about the link into input structs, lets free functions turn them into text, and
// puts the results in the status panels, buttons, caption, application title and log. A TCP/IP
// link event is first logged with the link's description, then followed by a refresh through
// UpdateStatus. That description mixes the form's baud rate and TCP port with whatever the connect
// dialog's fields hold at the time.
void TForm1::UpdateStatus() {
    TStatusInput in;
    in.mode = ConnectionMode;
    in.serialActive = Serial && Serial->Active();
    // Without a serial object these fields keep the defaults of TStatusInput.
    if (Serial) {
        in.serialPort = Serial->Port();
        in.serialParity = int(Serial->Parity());
        in.serialSevenBits = Serial->DataBits() == d7bit;
        // Every setting other than st1bit is reported as two stop bits.
        in.serialTwoStopBits = Serial->StopBits() != st1bit;
    }
    in.baudRate = BaudRate;
    in.tcpAddress = TCPAddress;
    in.tcpPort = TCPPort;
    in.tcpConnected = ControlSocket && ControlSocket->IsConnected();
    in.txCount = TxCount;
    in.rxCount = RxCount;
    in.errorCount = ErrorCount;
    const TStatusTexts s = StatusTexts(in);

    for (int i = 0; i < 9; ++i)
        if (s.panels[size_t(i)])
            StatusBar1->SetPanelText(i, QString::fromLatin1(*s.panels[size_t(i)]));
    for (QPushButton* b : {Button1, Button2, Button3, Button4, Button5})
        b->setEnabled(s.linkInUse);
    // The description is built only while a link is in use; otherwise neither the dialog nor the
    // socket is read for it.
    const QString caption = QString::fromLatin1(
        CaptionText(s.linkInUse, s.linkInUse ? GetConnectionText() : QByteArray()));
    if (windowTitle() != caption) setWindowTitle(caption);
    SetApplicationTitle(QString::fromLatin1(
        TitleText(s.linkInUse, s.linkInUse ? GetConnectionText() : QByteArray())));
}

QByteArray TForm1::GetConnectionText() {
    TConnectionTextInput in;
    in.mode = ConnectionMode;
    in.portText = Connect->PortEdit->text().toLatin1();
    in.baudRate = BaudRate;
    in.parityIndex = Connect->ParityCombo->currentIndex();
    in.dataBitsIndex = Connect->DataBitsCombo->currentIndex();
    in.stopBitsIndex = Connect->StopBitsCombo->currentIndex();
    // ControlSocket must exist in these two modes, because it is used here without a check.
    if (ConnectionMode == cmTCPClient || ConnectionMode == cmTCPServer)
        ControlSocket->GetPeer(in.host, in.address);
    in.tcpPort = TCPPort;
    return ConnectionText(in);
}

void TForm1::LogCommand(const QByteArray& Message) {
    AddTerminalLine("[" + TimeToStr(Time()) + "] COMMAND>" + Message);
}

void SocketStatusChanged(void*, TLinkEvent Event) {
    TForm1* form = Form1;
    // A link event that comes while there is no form is dropped.
    if (!form) return;
    switch (Event) {
    case leListening:
        form->LogCommand("Waiting for connection " + form->GetConnectionText());
        break;
    case leConnecting:
        form->LogCommand("Trying to connect " + form->GetConnectionText());
        break;
    case leConnected:
        form->LogCommand("Connected " + form->GetConnectionText());
        break;
    case leDisconnected:
        form->LogCommand("Disconnected " + form->GetConnectionText());
        break;
    // Other events log nothing but still refresh the status below.
    default:
        break;
    }
    form->UpdateStatus();
}

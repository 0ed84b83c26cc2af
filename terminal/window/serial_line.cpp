// TForm1: the serial line as the user meets it beyond the dialog: what the
// port refused at connect, a device that went away and came back and
// whether to wait for it, bytes that could not be sent, DTR, RTS and break.

#include "terminal/window/Unit1.h"

#include "platform/base/code_page.h"
#include "platform/base/dialogs.h"
#include "platform/files/app_files.h"
#include "platform/files/profile.h"
#include "platform/widgets/status_bar.h"
#include "serial/serial32.h"
#include "terminal/core/status_text.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTimer>

namespace {
const QByteArray Section = "Serial";
}

void TForm1::buildSerialMenu(QMenu* connection) {
    // Beside the nine panels, as the live log's is, so that theirs stay.
    LineStatus = StatusBar1->AddSideField(QStringLiteral("LineStatus"));

    connection->addSeparator();
    Dtr1 = connection->addAction(QStringLiteral("DTR"));
    Rts1 = connection->addAction(QStringLiteral("RTS"));
    Dtr1->setCheckable(true);
    Rts1->setCheckable(true);
    SendBreak1 = connection->addAction(QStringLiteral("Send Break"));
    connection->addSeparator();
    ReconnectLostPort1 = connection->addAction(QStringLiteral("Reconnect Lost Port"));
    ReconnectLostPort1->setCheckable(true);
    updateSerialMenu();
}

void TForm1::updateSerialMenu() {
    // Each item only while a serial port is open, and DTR and RTS only where
    // the flow control leaves them to the user; the tick shows the line.
    const bool open = Session.ConnectionMode() == cmRS232 && Session.Serial()->Active();
    const TStatusInput facts = Session.StatusInput();
    Dtr1->setEnabled(open && facts.serialDtr >= 0);
    Rts1->setEnabled(open && facts.serialRts >= 0);
    Dtr1->setChecked(facts.serialDtr > 0);
    Rts1->setChecked(facts.serialRts > 0);
    SendBreak1->setEnabled(open);
    const QString lines = QString::fromLatin1(ModemLinesText(facts));
    LineStatus->SetTexts(lines, QString::fromLatin1(ModemLinesBrief(facts)));
    LineStatus->setToolTip(lines); // whole, where the field has to shorten it
    LineStatus->setVisible(!lines.isEmpty());
}

void TForm1::Dtr1Click() {
    Session.SetDtr(Dtr1->isChecked());
    UpdateStatus();
}

void TForm1::Rts1Click() {
    Session.SetRts(Rts1->isChecked());
    UpdateStatus();
}

void TForm1::SendBreak1Click() {
    Session.Serial()->SendBreak();
    LogCommand("Break sent");
}

void TForm1::wireSerialLine() {
    connect(ReconnectLostPort1, &QAction::triggered, this,
            Guarded(this, &TForm1::ReconnectLostPort1Click));
    connect(Dtr1, &QAction::triggered, this, Guarded(this, &TForm1::Dtr1Click));
    connect(Rts1, &QAction::triggered, this, Guarded(this, &TForm1::Rts1Click));
    connect(SendBreak1, &QAction::triggered, this, Guarded(this, &TForm1::SendBreak1Click));
    connect(&Session, &TLinkSession::SerialLost, this, [this](int Port, const QString& Device) {
        RunHandler([&] { SerialLost(Port, Device); });
    });
    connect(&Session, &TLinkSession::SerialReturned, this,
            [this] { RunHandler([&] { SerialReturned(); }); });
    connect(&Session, &TLinkSession::SendLost, this,
            [this](const TSendLoss& Loss) { RunHandler([&] { LogCommand(SendLossText(Loss)); }); });
    // A send that waits for the port serves events: the receive tick goes on
    // meanwhile, so what the device answers keeps coming in.
    connect(&Session, &TLinkSession::SendWaits, this, [this] {
        if (isVisible() && !Timer1->isActive()) Timer1->start();
    });
}

void TForm1::readSerialSettings() {
    const TIniFile ini(settingsFile());
    Session.SetReconnect(ini.ReadBool(Section, "Reconnect", true));
    ReconnectLostPort1->setChecked(Session.Reconnect());
}

void TForm1::LogSerialConnect() {
    LogCommand("Connect " + GetConnectionText());
    if (!Session.LineRefused().isEmpty()) LogCommand(TextToAnsi(Session.LineRefused()));
}

void TForm1::SerialLost(int Port, const QString& Device) {
    if (!showEverythingWaiting()) return; // all it sent before it went
    endReceivedStream(false);
    QByteArray line = "Lost COM" + QByteArray::number(Port);
    if (!Device.isEmpty()) line += " - " + TextToAnsi(Device) + " went away";
    if (Session.Reconnect()) line += "; reconnecting when it returns";
    LogCommand(line);
    UpdateStatus();
}

void TForm1::SerialReturned() {
    endReceivedStream(true);
    LogSerialConnect();
    UpdateStatus();
}

void TForm1::ReconnectLostPort1Click() {
    Session.SetReconnect(ReconnectLostPort1->isChecked());
    // Remembered at once: the choice outlives a program that never closes.
    TIniFile(settingsFile()).WriteBool(Section, "Reconnect", Session.Reconnect());
}

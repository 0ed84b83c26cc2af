/*
 * Moves the connection settings between the dialog's controls, an ini file and a
 * TConnectionRequest, and opens the link from them. The constructor fills the controls through
 * FormCreate, and WriteSettings puts them back under the same keys, so a key changed in one must
 * change in the other. On Connect, Button2Click gathers the fields with Request, hands them to
 * Session.Open and closes the dialog only when the answer is Opened. Text is carried as Latin-1 in
 * both directions.
 */
#include "connect/ConnectForm.h"

#include "connect/port_devices.h"
#include "platform/base/dialogs.h"
#include "platform/files/app_files.h"
#include "platform/files/profile.h"
#include "serial/serial32.h"
#include "session/link_session.h"
#include "session/serial_failure.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
const QByteArray Section = "Connection";
}

TConnect::TConnect(TLinkSession& Session, QWidget* parent)
    : TConnect(Session, SettingsFileName(), parent) {}

TConnect::TConnect(TLinkSession& Session, const QString& SettingsFile, QWidget* parent)
    : QDialog(parent), Session(Session) {
    // The control pointers are null until this call, and the rest of the constructor needs them:
    // PortDevices takes two, the connects use the buttons, and FormCreate fills the fields.
    buildControls();
    PortDevices = new TPortDevices(PortEdit, DeviceCombo, this);
    connect(Button1, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(Button2, &QPushButton::clicked, this, Guarded(this, &TConnect::Button2Click));
    connect(Button3, &QPushButton::clicked, this, Guarded(this, &TConnect::Button3Click));
    FormCreate(SettingsFile);
}

int TConnect::ShowModal() {
    // Clears the result of an earlier showing before the dialog runs again.
    setResult(mrNone);
    return exec();
}

// QDialog comes here for Escape and the close box. Its own version would end with Rejected, which
// is 0; this one gives ShowModal's caller the same mrCancel as Button1.
void TConnect::reject() {
    done(mrCancel);
}

// A missing key gives the default beside it. For baud rate, parity, data bits, stop bits and flow
// control these equal what Button3Click sets, so the two are changed together.
void TConnect::FormCreate(const QString& SettingsFile) {
    const TIniFile ini(SettingsFile);
    PortEdit->setText(QString::fromLatin1(ini.ReadString(Section, "Port", "1")));
    BaudCombo->setEditText(QString::fromLatin1(ini.ReadString(Section, "Baud", "9600")));
    // A position outside a list leaves it with no selection.
    auto choose = [](QComboBox* list, int index) {
        // A stored 7 in a list of 5 becomes -1, QComboBox's value for no selection. WriteSettings
        // then stores -1, which reads back as no selection again.
        list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
    };
    choose(ParityCombo, ini.ReadInteger(Section, "Parity", 0));
    choose(DataBitsCombo, ini.ReadInteger(Section, "DataBits", 1));
    choose(StopBitsCombo, ini.ReadInteger(Section, "StopBits", 0));
    choose(FlowCombo, ini.ReadInteger(Section, "FlowControl", 0));
    ClientAddressEdit->setText(QString::fromLatin1(ini.ReadString(Section, "TCPIPAddress", "")));
    ClientPortEdit->setText(QString::fromLatin1(ini.ReadString(Section, "TCPIPClientPort", "0")));
    ServerPortEdit->setText(QString::fromLatin1(ini.ReadString(Section, "TCPIPServerPort", "0")));
    SetClientChosen(ini.ReadBool(Section, "TCPIPClient", true));
    SetPageIndex(ini.ReadInteger(Section, "Page", 0));
}

void TConnect::WriteSettings(TIniFile& ini) const {
    ini.WriteString(Section, "Port", PortEdit->text().toLatin1());
    ini.WriteString(Section, "Baud", BaudCombo->currentText().toLatin1());
    ini.WriteInteger(Section, "Parity", ParityCombo->currentIndex());
    ini.WriteInteger(Section, "DataBits", DataBitsCombo->currentIndex());
    ini.WriteInteger(Section, "StopBits", StopBitsCombo->currentIndex());
    ini.WriteInteger(Section, "FlowControl", FlowCombo->currentIndex());
    ini.WriteString(Section, "TCPIPAddress", ClientAddressEdit->text().toLatin1());
    ini.WriteString(Section, "TCPIPClientPort", ClientPortEdit->text().toLatin1());
    ini.WriteString(Section, "TCPIPServerPort", ServerPortEdit->text().toLatin1());
    ini.WriteBool(Section, "TCPIPClient", ClientRadio->isChecked());
    ini.WriteInteger(Section, "Page", PageIndex());
}

// Leaves the port, the TCP/IP fields and the page as they are.
void TConnect::Button3Click() {
    BaudCombo->setEditText(QStringLiteral("9600"));
    ParityCombo->setCurrentIndex(0);
    DataBitsCombo->setCurrentIndex(1);
    StopBitsCombo->setCurrentIndex(0);
    FlowCombo->setCurrentIndex(0);
}

// The texts go out as typed, without parsing, and an index is -1 where nothing is selected.
TConnectionRequest TConnect::Request() const {
    TConnectionRequest r;
    r.page = PageIndex();
    r.portText = PortEdit->text().toLatin1();
    r.baudText = BaudCombo->currentText().toLatin1();
    r.parityIndex = ParityCombo->currentIndex();
    r.dataBitsIndex = DataBitsCombo->currentIndex();
    r.stopBitsIndex = StopBitsCombo->currentIndex();
    r.flowIndex = FlowCombo->currentIndex();
    r.client = ClientRadio->isChecked();
    r.clientAddress = ClientAddressEdit->text().toLatin1();
    r.clientPort = ClientPortEdit->text().toLatin1();
    r.serverPort = ServerPortEdit->text().toLatin1();
    return r;
}

// The list indexes go in without FormCreate's range check, so callers pass a position the list
// has, or -1 for none.
void TConnect::SetRequest(const TConnectionRequest& Fields) {
    SetPageIndex(Fields.page);
    PortEdit->setText(QString::fromLatin1(Fields.portText));
    BaudCombo->setEditText(QString::fromLatin1(Fields.baudText));
    ParityCombo->setCurrentIndex(Fields.parityIndex);
    DataBitsCombo->setCurrentIndex(Fields.dataBitsIndex);
    StopBitsCombo->setCurrentIndex(Fields.stopBitsIndex);
    FlowCombo->setCurrentIndex(Fields.flowIndex);
    // The chosen button is checked rather than the other one cleared, because Qt does not let
    // setChecked(false) clear the checked button of an exclusive group.
    if (Fields.client)
        ClientRadio->setChecked(true);
    else
        ServerRadio->setChecked(true);
    ClientAddressEdit->setText(QString::fromLatin1(Fields.clientAddress));
    ClientPortEdit->setText(QString::fromLatin1(Fields.clientPort));
    ServerPortEdit->setText(QString::fromLatin1(Fields.serverPort));
}

void TConnect::Button2Click() {
    // A device typed and not taken yet is taken first; one that is not there
    // has been said, and nothing else happens.
    if (PageIndex() == 0 && !PortDevices->TakeTyped()) return;
    // A TCP port text that is no number is not caught here: it goes to the
    // standard error box and the dialog stays open.
    switch (Session.Open(Request())) {
    // done ends the exec in ShowModal, which returns this mrOk. The other cases leave the dialog
    // open with its fields as they stand, ready to be corrected and tried again.
    case TOpenResult::Opened:
        done(mrOk);
        break;
    case TOpenResult::BadParameters:
        MessageBox(QStringLiteral("There is a problem with your connection parameters."),
                   QStringLiteral("Varnolt"));
        break;
    case TOpenResult::PortNotOpened: // the port, then why and what to do
        MessageDlg(SerialFailureText(Session.Serial()->Port(), Session.Serial()->ErrorCause()),
                   mtError);
        break;
    case TOpenResult::NoSuchPort: // the port as typed: the component never held it
        MessageDlg(QStringLiteral("Cannot connect to RS232 port %1\n"
                                  "The port is a number from 1 to 9 (COM1 to COM9).")
                       .arg(PortEdit->text()),
                   mtError);
        break;
    // No message and no done: the dialog simply stays open.
    case TOpenResult::NoPage:
        break;
    }
}

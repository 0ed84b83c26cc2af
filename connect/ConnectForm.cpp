#include "connect/ConnectForm.h"

#include "platform/app_files.h"
#include "platform/conversions.h"
#include "platform/dialogs.h"
#include "platform/profile.h"
#include "serial/serial32.h"
#include "terminal/Unit1.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

TConnect* Connect = nullptr;

namespace {
const QByteArray Section = "Connection";
}

TConnect::TConnect(QWidget* parent) : QDialog(parent) {
    Connect = this;
    buildControls();
    connect(Button1, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(Button2, &QPushButton::clicked, this, Guarded(this, &TConnect::Button2Click));
    connect(Button3, &QPushButton::clicked, this, Guarded(this, &TConnect::Button3Click));
    FormCreate();
}

int TConnect::ShowModal() {
    setResult(mrNone);
    return exec();
}

void TConnect::reject() {
    done(mrCancel);
}

void TConnect::FormCreate() {
    const TIniFile ini(SettingsFileName());
    PortEdit->setText(QString::fromLatin1(ini.ReadString(Section, "Port", "1")));
    BaudCombo->setEditText(QString::fromLatin1(ini.ReadString(Section, "Baud", "9600")));
    // A position outside a list leaves it with no selection.
    auto choose = [](QComboBox* list, int index) {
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

void TConnect::Button3Click() {
    BaudCombo->setEditText(QStringLiteral("9600"));
    ParityCombo->setCurrentIndex(0);
    DataBitsCombo->setCurrentIndex(1);
    StopBitsCombo->setCurrentIndex(0);
    FlowCombo->setCurrentIndex(0);
}

void TConnect::Button2Click() {
    TForm1& form = *Form1;
    form.ConnectionMode = cmNone;
    form.Serial->SetActive(false);
    form.ControlSocket->Close();

    if (PageIndex() == 0) {
        TSerial32& serial = *form.Serial;
        try {
            serial.SetPort(sPorts(StrToInt(PortEdit->text().toLatin1())));
            const int32_t rate = StrToInt(BaudCombo->currentText().toLatin1());
            form.BaudRate = rate;
            serial.SetBaudRate(rate); // a refused rate leaves the port at its previous one
            if (const int p = ParityCombo->currentIndex(); p >= 0 && p <= 4)
                serial.SetParity(eParity(p));
            serial.SetDataBits(DataBitsCombo->currentIndex() == 0 ? d7bit : d8bit);
            serial.SetStopBits(StopBitsCombo->currentIndex() == 0 ? st1bit : st2bit);
            if (const int f = FlowCombo->currentIndex(); f >= 0 && f <= 3)
                serial.SetFlowMode(eFlowControl(f));
            serial.SetNotifyErrors(neEvent);
            serial.SetOnRxData([&form](QObject* sender) { form.RS232Error(sender); });
            serial.SetActive(true);
            if (!serial.Active()) {
                MessageDlg(QStringLiteral("Cannot connect to RS232 port %1").arg(serial.Port()),
                           mtError);
                return;
            }
            done(mrOk);
            form.ConnectionMode = cmRS232;
        } catch (...) {
            MessageBox(QStringLiteral("There is a problem with your connection parameters."),
                       QStringLiteral("Varnolt"));
        }
        return;
    }

    if (PageIndex() == 1) {
        // Not guarded: a bad port text goes to the standard error box.
        if (ClientRadio->isChecked()) {
            const int32_t port = StrToInt(ClientPortEdit->text().toLatin1());
            form.ControlSocket->ConnectTo(ClientAddressEdit->text().toLatin1(), port);
            form.ConnectionMode = cmTCPClient;
            form.TCPAddress = ClientAddressEdit->text().toLatin1();
            form.TCPPort = ClientPortEdit->text().toLatin1();
        } else {
            const int32_t port = StrToInt(ServerPortEdit->text().toLatin1());
            form.ControlSocket->Listen(port); // a port in use leaves the link idle, silently
            form.ConnectionMode = cmTCPServer;
        }
        done(mrOk);
    }
}

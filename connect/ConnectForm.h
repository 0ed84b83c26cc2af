#pragma once
// TConnect: the connection settings dialog. Its controls are the program's
// only copy of the connection settings: the status display reads them and
// the main window has them written to the settings file when it closes. Its
// Connect button opens the chosen link on the session.

#include "session/connection_request.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TIniFile;
class TLinkSession;
class TPortDevices;

class TConnect : public QDialog {
    Q_OBJECT

public:
    // Builds the controls, then FormCreate.
    explicit TConnect(TLinkSession& Session, QWidget* parent = nullptr);
    // Its fields read from SettingsFile (a profile's) instead of the program's.
    TConnect(TLinkSession& Session, const QString& SettingsFile, QWidget* parent = nullptr);

    QPushButton* Button1 = nullptr; // "&Cancel"
    QPushButton* Button2 = nullptr; // "Connect"
    QPushButton* Button3 = nullptr; // "Defaults"
    QTabWidget* PageControl1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* PortEdit = nullptr;
    QComboBox* DeviceCombo = nullptr; // the device PortEdit's COM number leads to
    QComboBox* BaudCombo = nullptr;
    QComboBox* ParityCombo = nullptr;
    QComboBox* DataBitsCombo = nullptr;
    QComboBox* StopBitsCombo = nullptr;
    QComboBox* FlowCombo = nullptr;
    QRadioButton* ClientRadio = nullptr;
    QLineEdit* ClientAddressEdit = nullptr;
    QLineEdit* ClientPortEdit = nullptr;
    QRadioButton* ServerRadio = nullptr;
    QLineEdit* ServerPortEdit = nullptr;
    QLabel* Label10 = nullptr;
    TPortDevices* PortDevices = nullptr; // what DeviceCombo offers, and choosing there

    // Shows the dialog modally: mrOk once a link is open (or configured),
    // mrCancel from Cancel or the close box.
    int ShowModal();

    void FormCreate(const QString& SettingsFile);
    void Button3Click(); // "Defaults"
    void Button2Click(); // "Connect"

    // The page shown: 0 "RS232", 1 "TCP/IP", -1 none.
    int PageIndex() const;
    void SetPageIndex(int index);
    void SetClientChosen(bool client); // false chooses ServerRadio

    // The fields as they stand.
    TConnectionRequest Request() const;
    // Fills the fields in from a request, as a user would type and choose
    // them; Request() then gives it back.
    void SetRequest(const TConnectionRequest& Fields);

    // The "Connection" section, key by key in its order.
    void WriteSettings(TIniFile& ini) const;

public slots:
    void reject() override;

private:
    void buildControls();
    TLinkSession& Session;
    bool noPage_ = false;
};

// TForm1: state and lifecycle: creation, first showing, the first tick,
// Connect, Disconnect, the serial error counter, the status refresh, closing.

#include "terminal/Unit1.h"

#include "connect/ConnectForm.h"
#include "platform/app_files.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/profile.h"
#include "platform/widgets/key_preview.h"
#include "platform/widgets/virtual_keys.h"
#include "serial/serial32.h"
#include "windows/About.h"
#include "windows/Unit3.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), RxRing(new uint8_t[RxRingSize]()) {
    Form1 = this; // the link callbacks find the window from its creation on
    buildControls();
    wireHandlers();
    FormCreate();
    Timer2->start(); // a timer is enabled from its creation
}

TForm1::~TForm1() {
    Timer1->stop();
    Timer2->stop();
    delete ControlSocket; // closes the link while the window still exists
    ControlSocket = nullptr;
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::wireHandlers() {
    connect(Timer1, &QTimer::timeout, this, Guarded(this, &TForm1::Timer1Timer));
    connect(Timer2, &QTimer::timeout, this, Guarded(this, &TForm1::Timer2Timer));
    connect(Connect1, &QAction::triggered, this, Guarded(this, &TForm1::Connect1Click));
    connect(Disconnect1, &QAction::triggered, this, Guarded(this, &TForm1::Disconnect1Click));
    connect(Exit1, &QAction::triggered, this, Guarded(this, &TForm1::Exit1Click));
    connect(AsASCII1, &QAction::triggered, this, Guarded(this, &TForm1::AsASCII1Click));
    connect(AsHex1, &QAction::triggered, this, Guarded(this, &TForm1::AsHex1Click));
    connect(ClearTextWindow1, &QAction::triggered, this,
            Guarded(this, &TForm1::ClearTextWindow1Click));
    connect(SaveTerminalData1, &QAction::triggered, this,
            Guarded(this, &TForm1::SaveTerminalData1Click));
    connect(SetTerminalFont1, &QAction::triggered, this,
            Guarded(this, &TForm1::SetTerminalFont1Click));
    connect(Help2, &QAction::triggered, this, Guarded(this, &TForm1::Help2Click));
    connect(About1, &QAction::triggered, this, Guarded(this, &TForm1::About1Click));
    connect(Button1, &QPushButton::clicked, this, Guarded(this, &TForm1::Button1Click));
    connect(Button2, &QPushButton::clicked, this, Guarded(this, &TForm1::Button2Click));
    connect(Button3, &QPushButton::clicked, this, Guarded(this, &TForm1::Button3Click));
    connect(Button4, &QPushButton::clicked, this, Guarded(this, &TForm1::Button4Click));
    connect(Button5, &QPushButton::clicked, this, Guarded(this, &TForm1::Button5Click));
    connect(OpenScript1, &QAction::triggered, this, Guarded(this, &TForm1::OpenScript1Click));
    connect(SaveScript1, &QAction::triggered, this, Guarded(this, &TForm1::SaveScript1Click));
    connect(OpenHistoryFile1, &QAction::triggered, this,
            Guarded(this, &TForm1::OpenHistoryFile1Click));
    connect(SaveHistory1, &QAction::triggered, this, Guarded(this, &TForm1::SaveHistory1Click));
    connect(ClearHistoryWindow1, &QAction::triggered, this,
            Guarded(this, &TForm1::ClearHistoryWindow1Click));
    const QList<QAction*> history = HistoryPopup->actions(); // Cut, Copy, -, Save, Load, Clear
    connect(history[0], &QAction::triggered, this, Guarded(this, &TForm1::Cut1Click));
    connect(history[3], &QAction::triggered, this, Guarded(this, &TForm1::SaveHistory1Click));
    connect(history[4], &QAction::triggered, this, Guarded(this, &TForm1::OpenHistoryFile1Click));
    connect(history[5], &QAction::triggered, this,
            Guarded(this, &TForm1::ClearHistoryWindow1Click));
    connect(HistoryListBox, &QListWidget::itemClicked, this,
            Guarded(this, &TForm1::HistoryListBoxClick));
    connect(HistoryListBox, &QListWidget::itemDoubleClicked, this,
            Guarded(this, &TForm1::HistoryListBoxDblClick));
    SendEdit->installEventFilter(this);
    HistoryListBox->installEventFilter(this);
    HistoryListBox->viewport()->installEventFilter(this);
    // The window sees every key before the focused control does.
    new TKeyPreview(this,
                    [this](int& Key, Qt::KeyboardModifiers Shift) { FormKeyDown(Key, Shift); });
}

void TForm1::FormCreate() {
    ConnectionMode = cmNone;
    Serial = new TSerial32(this);
    ControlSocket = new TControlSocket(this, nullptr, SocketDataReceived);
    ControlSocket->SetOnStatus(SocketStatusChanged);
    // The link reads no more than the ring can hold, so no byte is ever
    // overwritten; TCP holds the peer back until the next tick makes room.
    ControlSocket->SetReceiveRoom([this] { return RxRoom(); });
    // An unreadable history is reported and the rest of the start goes on.
    RunHandler([this] { loadHistoryAtStart(); });
    readFunctionKeys();
}

void TForm1::readFunctionKeys() {
    const TIniFile ini(SettingsFileName());
    for (int n = 1; n <= 12; ++n)
        FEdit(n)->setText(
            QString::fromLatin1(ini.ReadString("FunctionKeys", "F" + QByteArray::number(n), "")));
}

void TForm1::FormShow() {
    UpdateStatus();
    FirstShow = true;
    Timer1->start();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) RunHandler([this] { FormShow(); });
}

void TForm1::Timer1Timer() {
    if (FirstShow) {
        // Cleared first: the ticks that run while the dialog is open go
        // straight to receiving.
        FirstShow = false;
        Connect1Click();
    }
    receiveTick();
}

void TForm1::Timer2Timer() {
    UpdateStatus();
}

void TForm1::Connect1Click() {
    if (Connect->ShowModal() != mrOk) return;
    if (ConnectionMode == cmRS232) LogCommand("Connect " + GetConnectionText());
    UpdateStatus();
    SendEdit->setFocus();
    // After the refresh: the bar shows the old counts until the next one.
    RxCount = 0;
    TxCount = 0;
    ErrorCount = 0;
    RxWriteIndex = 0;
    RxReadIndex = 0;
}

void TForm1::Disconnect1Click() {
    LogCommand("Disonnect " + DateTimeToStr(Date()));
    Serial->SetActive(false);
    ControlSocket->Close();
    ConnectionMode = cmNone;
    UpdateStatus();
}

void TForm1::RS232Error(QObject*) {
    if (Serial->ErrorCode() != 0) ErrorCount = WrappingAdd(ErrorCount, 1);
}

void TForm1::Exit1Click() {
    close();
}

void TForm1::FormClose() {
    Timer1->stop();
    Timer2->stop();
    Disconnect1Click();
    writeSettings();
    saveHistoryAtClose();
}

void TForm1::writeSettings() {
    TIniFile ini(SettingsFileName());
    Connect->WriteSettings(ini);
    for (int n = 1; n <= 12; ++n)
        ini.WriteString("FunctionKeys", "F" + QByteArray::number(n), FEdit(n)->text().toLatin1());
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A failed step keeps the window open; closing again starts over.
    if (RunHandler([this] { FormClose(); }))
        event->accept();
    else
        event->ignore();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // The send box's and the history list's own key and mouse handlers.
    if (event->type() == QEvent::KeyPress && (watched == SendEdit || watched == HistoryListBox)) {
        auto* key = static_cast<QKeyEvent*>(event);
        int code = VirtualKey(*key);
        if (watched == SendEdit) {
            RunHandler([&] { SendEditKeyUp(code, key->modifiers()); });
            return false;
        }
        RunHandler([&] { HistoryListBoxKeyDown(code, key->modifiers()); });
        // A swallowed key does not reach the list; Tab still moves on.
        return code == 0 && key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab;
    }
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (watched == HistoryListBox->viewport() && (press || release)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The right button opens the menu and leaves the selection alone.
        if (press) return mouse->button() == Qt::RightButton;
        RunHandler([&] { HistoryListBoxMouseUp(mouse->button(), mouse->position().toPoint()); });
        return mouse->button() == Qt::RightButton;
    }
    return false;
}

void TForm1::FormKeyDown(int& Key, Qt::KeyboardModifiers) {
    historyArrowKey(Key);
    functionKey(Key);
}

void TForm1::Help2Click() {
    Form3->ShowModal();
}

void TForm1::About1Click() {
    Form2->ShowModal();
}

// TForm1: lifecycle: creation, first showing, the first tick, Connect,
// Disconnect, the serial error counter, the status refresh, closing.

#include "terminal/window/Unit1.h"

#include "platform/base/clock.h"
#include "platform/base/code_page.h"
#include "platform/base/descriptors.h"
#include "platform/base/dialogs.h"
#include "platform/base/memory_reserve.h"
#include "platform/files/app_files.h"
#include "platform/files/profile.h"
#include "platform/widgets/key_preview.h"
#include "platform/widgets/virtual_keys.h"
#include "terminal/view/terminal_view.h"
#include "transfer/file_transfer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

TForm1::TForm1(TLinkSession& Session, QWidget* parent)
    : TForm1(Session, ProgramWindowFiles(), parent) {}

TForm1::TForm1(TLinkSession& Session, TWindowFiles Files, QWidget* parent)
    : QMainWindow(parent), Session(Session), WindowFiles(std::move(Files)) {
    buildControls();
    wireHandlers();
    FormCreate();
    Timer2->start(); // a timer is enabled from its creation
}

TForm1::~TForm1() {
    Timer1->stop();
    Timer2->stop();
    Pacing->Forget(this);
}

void TForm1::SetOtherWindows(TOtherWindows Windows) {
    this->Windows = std::move(Windows);
    if (this->Windows.ReceivePacing) Pacing = this->Windows.ReceivePacing;
}

void TForm1::wireHandlers() {
    auto handle = [this](QAction* action, void (TForm1::*handler)()) {
        connect(action, &QAction::triggered, this, Guarded(this, handler));
    };
    handle(OpenScript1, &TForm1::OpenScript1Click);
    handle(SaveScript1, &TForm1::SaveScript1Click);
    handle(SaveTerminalData1, &TForm1::SaveTerminalData1Click);
    handle(OpenHistoryFile1, &TForm1::OpenHistoryFile1Click);
    handle(SaveHistory1, &TForm1::SaveHistory1Click);
    handle(Exit1, &TForm1::Exit1Click);
    handle(ClearTextWindow1, &TForm1::ClearTextWindow1Click);
    handle(ClearHistoryWindow1, &TForm1::ClearHistoryWindow1Click);
    handle(Connect1, &TForm1::Connect1Click);
    handle(Disconnect1, &TForm1::Disconnect1Click);
    handle(AsASCII1, &TForm1::AsASCII1Click);
    handle(AsHex1, &TForm1::AsHex1Click);
    handle(SetTerminalFont1, &TForm1::SetTerminalFont1Click);
    handle(TimeStampsWithMilliseconds1, &TForm1::TimeStampsWithMilliseconds1Click);
    handle(Find1, &TForm1::Find1Click);
    handle(LogToFile1, &TForm1::LogToFile1Click);
    handle(Plot1, &TForm1::Plot1Click);
    handle(Help2, &TForm1::Help2Click);
    handle(About1, &TForm1::About1Click);
    handle(Copy1, &TForm1::Copy1Click);
    handle(Save1, &TForm1::SaveTerminalData1Click);
    handle(Clear1, &TForm1::ClearTextWindow1Click);
    handle(Cut1, &TForm1::Cut1Click);
    handle(Save2, &TForm1::SaveHistory1Click);
    handle(Load1, &TForm1::OpenHistoryFile1Click);
    handle(Clear2, &TForm1::ClearHistoryWindow1Click);

    connect(Timer1, &QTimer::timeout, this, Guarded(this, &TForm1::Timer1Timer));
    connect(Timer2, &QTimer::timeout, this, Guarded(this, &TForm1::Timer2Timer));
    connect(Button1, &QPushButton::clicked, this, Guarded(this, &TForm1::Button1Click));
    connect(Button2, &QPushButton::clicked, this, Guarded(this, &TForm1::Button2Click));
    connect(Button3, &QPushButton::clicked, this, Guarded(this, &TForm1::Button3Click));
    connect(Button4, &QPushButton::clicked, this, Guarded(this, &TForm1::Button4Click));
    connect(Button5, &QPushButton::clicked, this, Guarded(this, &TForm1::Button5Click));
    connect(RepeatButton, &QPushButton::clicked, this, Guarded(this, &TForm1::RepeatButtonClick));
    connect(RepeatTimer, &QTimer::timeout, this, Guarded(this, &TForm1::RepeatTimerTimer));
    connect(RepeatKeyCombo, &QComboBox::currentIndexChanged, this,
            Guarded(this, &TForm1::RepeatKeyComboChange));
    connect(RepeatIntervalEdit, &QSpinBox::valueChanged, this,
            Guarded(this, &TForm1::RepeatIntervalEditChange));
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

    // The session's events, synchronously: a report made inside ConnectTo or
    // Listen is logged before the dialog has set the new mode.
    connect(&Session, &TLinkSession::LinkReport, this,
            [this](TLinkEvent Event) { RunHandler([&] { LinkStatusChanged(Event); }); });
    connect(&Session, &TLinkSession::ListenFailed, this,
            [this](int32_t Port, const QString& Cause) {
                RunHandler([&] {
                    LogCommand("Cannot listen on port " + QByteArray::number(Port) + ": " +
                               TextToAnsi(Cause));
                });
            });
    connect(&Session, &TLinkSession::ClientsRefused, this, [this](int32_t Kept) {
        RunHandler([&] {
            LogCommand("Further clients refused - " + QByteArray::number(Kept) +
                       " connected, as many as the limit of " +
                       QByteArray::number(DescriptorLimit()) + " open files allows");
        });
    });
    connect(&Session, &TLinkSession::SerialRxData, this,
            [this](QObject* Sender) { RunHandler([&] { RS232Error(Sender); }); });
    wireSerialLine();
    wireTransfer();
}

void TForm1::FormCreate() {
    // An unreadable history is reported and the rest of the start goes on.
    RunHandler([this] { loadHistoryAtStart(); });
    readFunctionKeys();
    readFeatureSettings();
    readSerialSettings();
    readWindowSettings(TIniFile(settingsFile()));
}

void TForm1::readFunctionKeys() {
    const TIniFile ini(settingsFile());
    for (int n = 1; n <= 12; ++n)
        FEdit(n)->setText(
            QString::fromLatin1(ini.ReadString("FunctionKeys", "F" + QByteArray::number(n), "")));
}

void TForm1::readFeatureSettings() {
    Features = ReadFeatureSettings(TIniFile(settingsFile()));
    TimeStampsWithMilliseconds1->setChecked(Features.milliseconds);
    applyViewFeatures();
    applyTypingFeatures();
    RepeatKeyComboChange(); // the first key's interval
}

void TForm1::FormShow() {
    // The history read at creation shows its last entry: only now has the
    // list the size that the scrolling depends on.
    HistoryListBox->scrollToBottom();
    UpdateStatus();
    FirstShow = true;
    Timer1->start();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) RunHandler([this] { FormShow(); });
}

void TForm1::Timer1Timer() {
    LastTickMs = Now().toMSecsSinceEpoch();
    if (FirstShow) {
        // Cleared first: the ticks that run while the dialog is open go
        // straight to receiving.
        FirstShow = false;
        Connect1Click();
    }
    // Among several flooded windows the tick has its part of the budget, and
    // the view may hold what it renders for a later frame.
    const TTickPace pace = Pacing->TickStarts(this, ReceiveBudgetMs, Memo1->HoldsChanges());
    const bool caughtUp = Memo1->HoldFollowing(!pace.show);
    if (caughtUp) UpdateStatus();
    TickRendered = false;
    receiveTick(pace.deadline);
    Pacing->TickEnded(this, TickRendered, pace.show && (TickRendered || caughtUp));
    writeLiveLog();
    feedPlot();
    feedMerged();
}

void TForm1::Timer2Timer() {
    UpdateStatus();
    syncLiveLog();
}

void TForm1::Connect1Click() {
    if (Windows.ShowConnect() != mrOk) return;
    endReceivedStream(true); // what the last link left half sent is shown
    if (Session.ConnectionMode() == cmRS232) LogSerialConnect();
    UpdateStatus();
    if (!TypingHasFocus()) SendEdit->setFocus(); // typed keys stay the device's
    // After the refresh: the bar shows the old counts until the next one.
    Session.ResetCounters();
}

void TForm1::Disconnect1Click() {
    // A transfer that runs is cancelled first: the peer is told, and the
    // user who closed the link gets no box about losing it.
    if (Transfer) Transfer->Cancel();
    // What the serial port still has to send goes first, or is said to be
    // lost, before the line that says the link closes.
    Session.FinishSending();
    endReceivedStream(false);
    LogCommand("Disonnect " + DateTimeToStr(Date()));
    Session.Close(); // a TCP link's "Disconnected " line follows, with its description
    UpdateStatus();
}

void TForm1::RS232Error(QObject*) {
    Session.CountLineError();
}

void TForm1::Exit1Click() {
    if (Windows.ExitProgram) return Windows.ExitProgram();
    close();
}

void TForm1::FormClose() {
    Timer1->stop();
    Timer2->stop();
    StopRepeat();
    try {
        Disconnect1Click();
    } catch (const std::bad_alloc&) {
        // Out of memory the "Disonnect" line may find no room in the view;
        // the link closes all the same and the window can still close,
        // with the room kept for it.
        ReleaseMemoryReserve();
        Session.Close();
    }
    saveAtClose();
    StopLiveLog(); // last, so that the log holds the "Disonnect" line
}

void TForm1::saveAtClose() {
    if (Windows.Saving) Windows.Saving();
    // A file that cannot be written never keeps the window open for good:
    // the user tries again (once there is room, say) or closes without
    // saving; either way the files on disk stay whole.
    for (;;) {
        try {
            writeSettings();
            saveHistoryAtClose();
            return;
        } catch (...) {
            const QString text = CurrentExceptionMessage() +
                                 QStringLiteral("\n\nRetry to try again, or Ignore to close "
                                                "without saving.");
            if (MessageDlg(text, mtError, mbRetry | mbIgnore) != mrRetry) return;
        }
    }
}

void TForm1::writeSettings() {
    TIniFile ini(settingsFile());
    // Every key reaches the file in one step, or none does.
    ini.HoldWrites();
    Windows.WriteConnectSettings(ini); // "Connection" first, then "FunctionKeys"
    writeWindowSettings(ini);
    for (int n = 1; n <= 12; ++n)
        ini.WriteString("FunctionKeys", "F" + QByteArray::number(n), FEdit(n)->text().toLatin1());
    WriteFeatureSettings(ini, Features); // sections of their own, after these two
    ini.UpdateFile();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Saving asks what to do when it fails; any other failed step keeps the
    // window open, and closing again starts over.
    if (RunHandler([this] { FormClose(); })) {
        event->accept();
        if (Windows.Closed) Windows.Closed();
    } else {
        event->ignore();
    }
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
    if (TypingHasFocus()) return; // F1-F12, arrows and Escape go to the device
    repeatEscapeKey(Key);
    historyArrowKey(Key);
    functionKey(Key);
}

void TForm1::Help2Click() {
    Windows.ShowHelp();
}

void TForm1::About1Click() {
    Windows.ShowAbout();
}

#pragma once
// TForm1: the main window. It shows the link session's state and what
// arrives, runs the receive tick (Timer1, 20 ms) and the status refresh
// (Timer2, 1 s), and hosts every control of the terminal. Its handlers are
// split over several files by concern: Unit1.cpp (lifecycle), form_layout.cpp
// (the controls), receive.cpp (the tick and the view's commands, Find
// included), status.cpp, transmit.cpp, history.cpp, script_keys.cpp, and one
// file per later feature: log_to_file.cpp, repeat_keys.cpp, serial_line.cpp,
// file_transfer_menu.cpp, view_options.cpp, plot_feed.cpp.

#include "platform/files/window_files.h"
#include "platform/widgets/common_dialogs.h"
#include "session/link_session.h"
#include "terminal/core/feature_settings.h"
#include "terminal/core/highlight_rules.h"
#include "terminal/core/line_prefix.h"
#include "terminal/core/live_log.h"
#include "terminal/core/receive_pacing.h"
#include "terminal/core/receive_render.h"
#include "terminal/core/received_lines.h"
#include "terminal/window/other_windows.h"

#include <QDeadlineTimer>
#include <QMainWindow>
#include <array>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QKeyEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTimer;
class TFindBar;
class TSideField;
class TStatusBar;
class TTerminalView;
class TFileTransfer;
class TReceiveFileDialog;
class TSendFileDialog;
class TTransferProgressWindow;

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    // Builds the controls, then FormCreate. The other windows do not exist
    // yet; SetOtherWindows hands them over before the window is shown.
    explicit TForm1(TLinkSession& Session, QWidget* parent = nullptr);
    // A window that keeps its settings and history in Files (a profile's).
    TForm1(TLinkSession& Session, TWindowFiles Files, QWidget* parent = nullptr);
    ~TForm1() override;
    void SetOtherWindows(TOtherWindows Windows);
    // Where this window's settings and history are kept; a renamed profile
    // moves them.
    const TWindowFiles& Files() const { return WindowFiles; }
    void SetFiles(TWindowFiles Files) { WindowFiles = std::move(Files); }
    // The files as they stand now: the program's own follow the program
    // file wherever it is found when they are read or written.
    QString settingsFile() const;
    QString historyFile() const;

    // Shown and not yet ticked: the first tick offers the connection dialog.
    bool FirstShow = false;

    // ---- Controls ----
    TTerminalView* Memo1 = nullptr;
    TFindBar* FindBar = nullptr; // over the view, hidden until Edit > Find
    QSplitter* Splitter1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* Panel1 = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    TSideField* LogStatus = nullptr; // beside the nine panels, while a log runs
    QLabel* Label1 = nullptr;
    QLineEdit* SendEdit = nullptr;
    QPushButton* Button1 = nullptr; // "Send with CR/LF"
    QPushButton* Button2 = nullptr; // "Send"
    QPushButton* Button3 = nullptr; // "Send Special"
    QListWidget* HistoryListBox = nullptr;
    QPlainTextEdit* ScriptMemo = nullptr;
    QPushButton* Button4 = nullptr; // script "Send"
    QPushButton* Button5 = nullptr; // script "Send Special"
    QCheckBox* CheckBox1 = nullptr; // "Echo Locally"
    QScrollArea* ScrollBox1 = nullptr;
    std::array<QLineEdit*, 12> FEdits{}; // F1Edit .. F12Edit
    QLineEdit* FEdit(int n) const { return FEdits[size_t(n - 1)]; }
    // Beside the keys: which key repeats, every how many milliseconds, and
    // the button that starts and stops it.
    QComboBox* RepeatKeyCombo = nullptr; // "F1" .. "F12"
    QSpinBox* RepeatIntervalEdit = nullptr;
    QPushButton* RepeatButton = nullptr; // "Start", "Stop" while a key repeats
    QTimer* RepeatTimer = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    TOpenDialog OpenDialog1;
    TSaveDialog SaveDialog1;
    TSaveDialog SaveDialog2; // Log to File: opens in the folder of the last log
    TFontDialog FontDialog1;

    // Menus
    QAction *OpenScript1 = nullptr, *SaveScript1 = nullptr, *SaveTerminalData1 = nullptr,
            *OpenHistoryFile1 = nullptr, *SaveHistory1 = nullptr, *Exit1 = nullptr,
            *ClearTextWindow1 = nullptr, *ClearHistoryWindow1 = nullptr, *Connect1 = nullptr,
            *Disconnect1 = nullptr, *AsASCII1 = nullptr, *AsHex1 = nullptr,
            *SetTerminalFont1 = nullptr, *Help2 = nullptr, *About1 = nullptr,
            *TimeStampsWithMilliseconds1 = nullptr, *Find1 = nullptr, *LogToFile1 = nullptr,
            *Plot1 = nullptr;
    // View: how received lines end and look.
    QAction *LineEndCr1 = nullptr, *LineEndLf1 = nullptr, *LineEndAny1 = nullptr,
            *AnsiColours1 = nullptr, *Highlights1 = nullptr, *WrapLongLines1 = nullptr;
    QMenu* TerminalPopup = nullptr;
    QAction *Copy1 = nullptr, *Save1 = nullptr, *Clear1 = nullptr;
    QMenu* HistoryPopup = nullptr;
    QAction *Cut1 = nullptr, *Copy2 = nullptr, *Save2 = nullptr, *Load1 = nullptr,
            *Clear2 = nullptr; // Copy2 does nothing

    // ---- State and lifecycle ----
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift);
    void Timer1Timer();
    void Timer2Timer();
    void Connect1Click();
    void Disconnect1Click();
    void RS232Error(QObject* Sender);
    void Exit1Click();

    // ---- Receive pipeline and view ----
    void AddTerminalLine(const QByteArray& Text);
    void AsASCII1Click();
    void AsHex1Click();
    void ClearTextWindow1Click();
    void Copy1Click();
    void SaveTerminalData1Click();
    void SetTerminalFont1Click();
    void Find1Click();
    TDisplayMode DisplayMode() const;
    void TimeStampsWithMilliseconds1Click();
    TTimeStamps TimeStamps() const;
    // "[" + the time now + the tag, with milliseconds when they are asked for.
    QByteArray LinePrefixNow(TLineTag Tag) const;
    // ---- How received lines end and look (view_options.cpp) ----
    void LineEnd1Click(TLineEnds Ends);
    void AnsiColours1Click();
    void Highlights1Click();
    void WrapLongLines1Click();
    TLineEnds LineEnds() const { return Features.lineEnds; }
    const QList<THighlightRule>& HighlightRules() const { return Features.highlights; }
    // As the dialog's OK sets them: lines from now on are coloured so.
    void SetHighlightRules(const QList<THighlightRule>& Rules);
    // The status bar's hint, once, when lines end with LF alone.
    static const QString LfHint;
    // How long one tick may go on taking and rendering what waits, in ms;
    // what is left waits on the link for the next tick. Tests lower it.
    // Several windows receiving at once share it (TReceivePacing).
    int ReceiveBudgetMs = 15;

    // ---- Live log ----
    void LogToFile1Click(); // asks for a file and starts, or stops a running log
    // Starts the log as File > Log to File does once a file is chosen, for a
    // start that names the file itself (a command line): a relative path is
    // taken from the current folder. A file that cannot be opened is
    // reported in the error box, as the menu does, and false returned.
    bool LogToFile(const QString& Path);
    // Starts logging the view's lines to the end of the file, from the last
    // line on (Raw: the received bytes as they come); a log already running
    // stops first. Throws EFCreateError "Cannot create file <path>: <cause>"
    // when the file cannot be opened.
    void StartLiveLog(const QString& Path, bool Raw = false);
    void StopLiveLog();
    bool LiveLogRunning() const { return LiveLog.IsRunning(); }

    // ---- Plot (plot_feed.cpp) ----
    void Plot1Click();
    // Scrolls the view to a received line the plot names, while the view
    // still holds it.
    void ShowReceivedLine(qint64 Number);

    // ---- Status ----
    void UpdateStatus();
    QByteArray GetConnectionText();
    void LogCommand(const QByteArray& Message);
    // A TCP/IP link report: its "COMMAND>" line, then the refresh.
    void LinkStatusChanged(TLinkEvent Event);

    // ---- Transmit ----
    // False when the TCP/IP link had no peer to take the text.
    bool TransmitText(const QByteArray& Text);
    void SendAndEcho(const QByteArray& Text, const QByteArray& Suffix, const QByteArray& Echo);
    void SendSpecial(const QByteArray& Text);
    void Button2Click(); // "Send"
    void Button1Click(); // "Send with CR/LF"
    void Button3Click(); // "Send Special"
    // Text sent from elsewhere (the merged view) as the send box sends it.
    void SendLine(const QByteArray& Text, bool CrLf);
    void SendEditKeyUp(int& Key, Qt::KeyboardModifiers Shift);

    // ---- History ----
    void AddToHistory(const QByteArray& Text);
    QList<QByteArray> HistoryEntries() const;
    void SetHistoryEntries(const QList<QByteArray>& Entries);
    int HistoryItemIndex() const; // the focused entry
    void HistoryListBoxClick();
    void HistoryListBoxDblClick();
    void HistoryListBoxKeyDown(int& Key, Qt::KeyboardModifiers Shift);
    void HistoryListBoxMouseUp(Qt::MouseButton Button, const QPoint& At);
    void Cut1Click();
    void SaveHistory1Click();
    void OpenHistoryFile1Click();
    void ClearHistoryWindow1Click();

    // ---- Script and function keys ----
    QList<QByteArray> ScriptLines() const; // the lines as the editor shows them
    void Button4Click();                   // script "Send"
    void Button5Click();                   // script "Send Special"
    void OpenScript1Click();
    void SaveScript1Click();

    // ---- Repeating a function key ----
    // One key at a time sends its text through SendSpecial, as pressing it
    // does, at once and then every RepeatIntervalEdit milliseconds, until
    // RepeatButton, Escape, the link closing or a text that cannot be sent
    // stops it.
    void RepeatButtonClick();
    void RepeatTimerTimer();
    void RepeatKeyComboChange();
    void RepeatIntervalEditChange();
    void StartRepeat(int Key); // 1 to 12; another key repeating stops first
    void StopRepeat();
    int RepeatingKey() const { return RepeatKey; } // 0 when none

    // ---- Serial line (serial_line.cpp) ----
    QAction* ReconnectLostPort1 = nullptr; // checked: a lost port is waited for
    QAction *Dtr1 = nullptr, *Rts1 = nullptr, *SendBreak1 = nullptr;
    TSideField* LineStatus = nullptr; // DTR and RTS beside the panels, while a serial port is open
    // "Connect <description>", then what the port refused, if anything.
    void LogSerialConnect();
    void SerialLost(int Port, const QString& Device);
    void SerialReturned();
    void ReconnectLostPort1Click();
    void Dtr1Click();
    void Rts1Click();
    void SendBreak1Click();

    // ---- Files over the link (file_transfer_menu.cpp) ----
    QAction *SendFile1 = nullptr, *ReceiveFile1 = nullptr;
    TSendFileDialog* SendFileDialog = nullptr;
    TReceiveFileDialog* ReceiveFileDialog = nullptr;
    TFileTransfer* Transfer = nullptr;
    TTransferProgressWindow* TransferProgress = nullptr; // while a transfer runs
    // Each asks in its dialog, then starts the transfer with a COMMAND line
    // and the progress window; a transfer that cannot start is said in the
    // error box. The end is a COMMAND line, and an error box for a failure.
    void SendFile1Click();
    void ReceiveFile1Click();

    // ---- Line end for sends, typing into the terminal (typing.cpp) ----
    std::vector<QAction*> SendLineEnd1; // None, CR, LF, CR LF
    QAction *TypeIntoTerminal1 = nullptr, *BackspaceSendsDel1 = nullptr, *EchoTypedKeys1 = nullptr,
            *Paste1 = nullptr;          // Paste1: the view's "Paste to Link", while typing
    TSideField* TypingStatus = nullptr; // while typing into the terminal
    void SendLineEnd1Click(TSendLineEnd End);
    TSendLineEnd SendLineEnd() const { return Features.sendLineEnd; }
    void TypeIntoTerminal1Click();
    void BackspaceSendsDel1Click();
    void EchoTypedKeys1Click();
    void Paste1Click(); // the clipboard to the link, line breaks as Enter sends them
    // Typing is on and the view has the keyboard: keys are the device's.
    bool TypingHasFocus() const;
    // Typed bytes to the link, counted, echoed when asked for.
    void SendTyped(const QByteArray& Bytes);

    // ---- Several windows (windows_menu.cpp) ----
    QAction *NewWindow1 = nullptr, *MergedView1 = nullptr, *RenameProfile1 = nullptr,
            *ReconnectAtStart1 = nullptr;
    QMenu* Window1 = nullptr; // its lower part lists the open windows
    void NewWindow1Click();
    void MergedView1Click();
    void RenameProfile1Click();
    void ReconnectAtStart1Click();
    // Connection > Reconnect at Start: the link of this window opens again
    // when the program next starts.
    bool ReconnectAtStart() const;
    // From now on the lines the view completes are handed to the merged view.
    void StartMergedFeed();

    // ---- Help and About ----
    void Help2Click();
    void About1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TLinkSession& Session;
    TWindowFiles WindowFiles;
    TOtherWindows Windows;
    // "History.txt" from its first zero byte on, as read at start: not in
    // the list, written back after it at close.
    QByteArray historyUnread_;
    // What the newer features remember between runs; the menu's tick mark
    // holds the milliseconds choice while the window lives.
    TFeatureSettings Features;
    TLiveLog LiveLog;
    // What one receive tick leaves to the next (an escape sequence in
    // progress, the colours in force); the switched-on highlight rules.
    TReceiveState ReceiveState;
    THighlighter Highlighter;
    bool LfHintShown = false;
    TReceivedLines PlotFeed; // runs from the plot's first showing on
    int RepeatKey = 0;
    qint64 LastTickMs = 0; // when Timer1Timer last ran, by the clock
    // Shared by every main window once the others are handed over.
    std::shared_ptr<TReceivePacing> Pacing = std::make_shared<TReceivePacing>();
    bool TickRendered = false; // the last receive tick took something

    void buildControls();
    void buildMenus();
    void buildSendRow();
    void buildPages();
    void buildRepeatControls(QWidget* Keys);
    void buildSerialMenu(QMenu* connection);
    void buildTransferMenu(QMenu* file);
    void buildWindowMenu(QMenu* file, QMenu* connection);
    void fillWindowMenu();
    void readWindowSettings(const TIniFile& Ini);
    void writeWindowSettings(TIniFile& Ini) const;
    void feedMerged(bool Last = false);
    bool MergedFeedRunning = false;
    qsizetype MergedNext = 0; // the view's first line not yet handed over
    void wireTransfer();
    void transferStarted();
    void transferFinished();
    void wireSerialLine();
    void readSerialSettings();
    void updateSerialMenu();
    void wireHandlers();
    // Shows what waits on the link, until Deadline; what is left waits there.
    // False when memory ran out: the link is then closed and the user told.
    bool receiveTick(QDeadlineTimer Deadline);
    // Before a link event's line: all that arrived before it, however long
    // that takes. False as receiveTick.
    bool showEverythingWaiting();
    void receivedOutOfMemory();
    TReceiveOptions receiveOptions() const;
    // The link closed or changed: a sequence held back is shown as its
    // bytes, and with a new link the colours and line ends start afresh.
    void endReceivedStream(bool NewLink);
    void hintLfLineEnds();
    void buildViewMenu(QMenu* view);
    void buildSendLineEndMenu(QMenu* connection);
    void buildTypingMenu(QMenu* view);
    void applyTypingFeatures();
    bool typedKey(const QKeyEvent& Key, bool Probe);
    void applyViewFeatures();
    // A raw log: the bytes of one slice, as taken.
    void writeRawLog(const QByteArray& Bytes);
    void readFunctionKeys();
    void readFeatureSettings();
    void writeSettings();
    void saveAtClose();
    void loadHistoryAtStart();
    void saveHistoryAtClose();
    // The one "COMMAND>" line after a send that no peer took.
    void logNothingSent();
    void historyArrowKey(int Key);
    void functionKey(int Key);
    // The lines completed since the last tick, with the last line too when
    // the view is about to be cleared.
    void writeLiveLog(bool Last = false);
    void syncLiveLog();
    // The lines completed since the last tick, to the plot.
    void feedPlot();
    void liveLogChanged(); // the menu's tick mark and the status bar
    void reportLiveLogFailure();
    void reportLiveLogFailureLater(); // after the tick, which goes on meanwhile
    bool linkInUse() const;
    void repeatEscapeKey(int& Key);
};

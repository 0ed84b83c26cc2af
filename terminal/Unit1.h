#pragma once
// TForm1: the main window. It owns the serial component and the TCP/IP link,
// runs the receive tick (Timer1, 20 ms) and the status refresh (Timer2, 1 s),
// and hosts every control of the terminal. Its handlers are split over
// several files by concern: Unit1.cpp (state and lifecycle), form_layout.cpp
// (the controls), receive.cpp, status.cpp, transmit.cpp, history.cpp,
// script_keys.cpp.

#include "net/Socket.h"
#include "platform/widgets/common_dialogs.h"
#include "terminal/connection_mode.h"
#include "terminal/receive_render.h"

#include <QMainWindow>
#include <array>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QTimer;
class TSerial32;
class TStatusBar;
class TTerminalView;

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr); // builds the controls, then FormCreate
    ~TForm1() override;

    static constexpr int32_t RxRingSize = 1000000;

    // ---- The state record ----
    TConnectionMode ConnectionMode = cmNone;
    TSerial32* Serial = nullptr;
    TControlSocket* ControlSocket = nullptr;
    int32_t BaudRate = 0;
    QByteArray TCPAddress;
    QByteArray TCPPort;
    int32_t RxCount = 0;
    int32_t TxCount = 0;
    int32_t ErrorCount = 0;
    bool FirstShow = false;
    std::unique_ptr<uint8_t[]> RxRing;
    int32_t RxWriteIndex = 0;
    int32_t RxReadIndex = 0;

    // ---- Controls ----
    TTerminalView* Memo1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* Panel1 = nullptr;
    TStatusBar* StatusBar1 = nullptr;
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
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    TOpenDialog OpenDialog1;
    TSaveDialog SaveDialog1;
    TFontDialog FontDialog1;

    // Menus
    QAction *OpenScript1 = nullptr, *SaveScript1 = nullptr, *SaveTerminalData1 = nullptr,
            *OpenHistoryFile1 = nullptr, *SaveHistory1 = nullptr, *Exit1 = nullptr,
            *ClearTextWindow1 = nullptr, *ClearHistoryWindow1 = nullptr, *Connect1 = nullptr,
            *Disconnect1 = nullptr, *AsASCII1 = nullptr, *AsHex1 = nullptr,
            *SetTerminalFont1 = nullptr, *Help2 = nullptr, *About1 = nullptr;
    QMenu* TerminalPopup = nullptr;
    QMenu* HistoryPopup = nullptr;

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
    TDisplayMode DisplayMode() const;
    // Free room in the ring: what the TCP/IP link may hand over now.
    int64_t RxRoom() const;
    int32_t RxWaitingInRing() const;

    // ---- Status ----
    void UpdateStatus();
    QByteArray GetConnectionText();
    void LogCommand(const QByteArray& Message);

    // ---- Transmit ----
    void TransmitText(const QByteArray& Text);
    void SendAndEcho(const QByteArray& Text, const QByteArray& Suffix, const QByteArray& Echo);
    void SendSpecial(const QByteArray& Text);
    void Button2Click(); // "Send"
    void Button1Click(); // "Send with CR/LF"
    void Button3Click(); // "Send Special"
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

    // ---- Help and About ----
    void Help2Click();
    void About1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void buildSendRow();
    void buildPages();
    void wireHandlers();
    void receiveTick();
    void readFunctionKeys();
    void writeSettings();
    void loadHistoryAtStart();
    void saveHistoryAtClose();
    void historyArrowKey(int Key);
    void functionKey(int Key);
};

// The one main window, as the link callbacks find it.
extern TForm1* Form1;

// The TCP/IP link's callbacks.
void SocketDataReceived(void* UserData, const char* Data, int32_t Count);
void SocketStatusChanged(void* UserData, TLinkEvent Event);

// Counters add without overflow checks: past the largest value they wrap.
inline int32_t WrappingAdd(int32_t a, int64_t b) {
    return int32_t(uint32_t(a) + uint32_t(b));
}

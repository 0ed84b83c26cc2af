#pragma once
// TMergedWindow: Window > Merged View. The lines of every main window in the
// order they were written, each stamped to the millisecond, tagged with its
// window's short name and coloured per window; Find, Save and Log to File as
// in a terminal view; a send box that sends to one chosen window or to all.
// What it shows comes in through what app/ wires; it knows no main window.

#include "platform/widgets/common_dialogs.h"
#include "terminal/core/live_log.h"

#include <QList>
#include <QMainWindow>
#include <QStringList>
#include <functional>

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class TFindBar;
class TTerminalView;

class TMergedWindow : public QMainWindow {
public:
    explicit TMergedWindow(QWidget* parent = nullptr);
    ~TMergedWindow() override;

    // Lines a window completed, now: Window counts from 0 and picks the colour.
    void AddLines(int Window, const QString& ShortName, const QList<QByteArray>& Lines);

    // The windows the send box may send to, by short name; "All windows" first.
    void SetTargets(const QStringList& Names);
    // What the send box sends: the target's index in the names, or -1 for all.
    using SendHandler = std::function<void(int Target, const QByteArray& Text, bool CrLf)>;
    void SetSendHandler(SendHandler Handler) { send_ = std::move(Handler); }

    TTerminalView* View() const { return view_; }
    TFindBar* Find() const { return findBar_; }
    QLineEdit* SendEdit() const { return sendEdit_; }
    QComboBox* Target() const { return target_; }
    QPushButton* SendButton() const { return sendButton_; }
    QPushButton* SendCrLfButton() const { return sendCrLfButton_; }
    TSaveDialog SaveDialog;
    TSaveDialog LogDialog;

    void SaveClick();
    void LogToFileClick(); // asks for a file and starts, or stops a running log
    void StartLiveLog(const QString& Path);
    void StopLiveLog();
    bool LiveLogRunning() const { return log_.IsRunning(); }
    void ClearClick();
    void SendClick(bool CrLf);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void writeLog();
    TTerminalView* view_ = nullptr;
    TFindBar* findBar_ = nullptr;
    QLineEdit* sendEdit_ = nullptr;
    QComboBox* target_ = nullptr;
    QPushButton* sendButton_ = nullptr;
    QPushButton* sendCrLfButton_ = nullptr;
    QAction* logAction_ = nullptr;
    TLiveLog log_;
    SendHandler send_;
};

/*
 * Shows the lines of several windows in one view, sends typed text through a handler and can log
 * to a file. AddLines stamps and colours each batch, puts it in the view and then passes the
 * view's lines to log_. The view ends in an empty line, which the constructor, AddLines and
 * ClearClick each leave behind for the next text. The log can end by itself when a write or sync
 * fails, so the timer and writeLog ask IsRunning again afterwards to clear the tick and show the
 * failure.
 */
#include "merged/merged_window.h"

#include "merged/merged_lines.h"
#include "platform/base/clock.h"
#include "platform/base/code_page.h"
#include "platform/base/dialogs.h"
#include "terminal/core/terminal_lines.h"
#include "terminal/view/find_bar.h"
#include "terminal/view/terminal_view.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TMergedWindow::TMergedWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Varnolt - Merged View"));
    resize(800, 500);
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    view_ = new TTerminalView(central);
    view_->setObjectName(QStringLiteral("MergedView"));
    QFont font(QStringLiteral("Monospace"), 11);
    font.setStyleHint(QFont::TypeWriter);
    view_->setFont(font);
    findBar_ = new TFindBar(view_, central);
    column->addWidget(findBar_);
    column->addWidget(view_, 1);
    // Every line is written whole, in an empty last line kept for the next.
    view_->Lines()->Add("");

    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 4, 4, 4);
    target_ = new QComboBox(central);
    sendEdit_ = new QLineEdit(central);
    sendCrLfButton_ = new QPushButton(QStringLiteral("Send with CR/LF"), central);
    sendButton_ = new QPushButton(QStringLiteral("Send"), central);
    row->addWidget(target_);
    row->addWidget(sendEdit_, 1);
    row->addWidget(sendCrLfButton_);
    row->addWidget(sendButton_);
    column->addLayout(row);
    setCentralWidget(central);
    // Puts "All windows" in the list at once, so SendClick finds a valid index even before names
    // are given.
    SetTargets({});

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    connect(file->addAction(QStringLiteral("Save Merged Data")), &QAction::triggered, this,
            Guarded(this, &TMergedWindow::SaveClick));
    logAction_ = file->addAction(QStringLiteral("Log to File..."));
    logAction_->setCheckable(true);
    connect(logAction_, &QAction::triggered, this, Guarded(this, &TMergedWindow::LogToFileClick));
    file->addSeparator();
    connect(file->addAction(QStringLiteral("Close")), &QAction::triggered, this,
            [this] { close(); });
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    connect(edit->addAction(QStringLiteral("Clear")), &QAction::triggered, this,
            Guarded(this, &TMergedWindow::ClearClick));
    QAction* find = edit->addAction(QStringLiteral("Find"));
    find->setShortcut(QKeySequence::Find);
    connect(find, &QAction::triggered, findBar_, &TFindBar::Open);

    // What the log holds reaches the disk every second, as a terminal's does.
    auto* sync = new QTimer(this);
    sync->setInterval(1000);
    // Sync itself can end the log. The second IsRunning tells that failure from a log that was
    // never running, so the error is shown once.
    connect(sync, &QTimer::timeout, this, [this] {
        if (!log_.IsRunning()) return;
        log_.Sync();
        if (log_.IsRunning()) return;
        logAction_->setChecked(false);
        ShowErrorBox(log_.Failure());
    });
    sync->start();

    connect(sendButton_, &QPushButton::clicked, this,
            [this] { RunHandler([this] { SendClick(false); }); });
    connect(sendCrLfButton_, &QPushButton::clicked, this,
            [this] { RunHandler([this] { SendClick(true); }); });
    connect(sendEdit_, &QLineEdit::returnPressed, this,
            [this] { RunHandler([this] { SendClick(false); }); });
}

// The child widgets still exist here, as QWidget's destructor deletes them later; StopLiveLog
// needs view_ and logAction_.
TMergedWindow::~TMergedWindow() {
    StopLiveLog();
}

// The clock is read once, so the lines of a batch share one stamp. Three lines added to a fresh
// view make four: each fills the empty last line and adds a new one.
void TMergedWindow::AddLines(int Window, const QString& ShortName, const QList<QByteArray>& Lines) {
    if (Lines.isEmpty()) return;
    const QDateTime at = Now();
    const TAttrRuns runs = MergedRuns(Window);
    TTerminalLines* lines = view_->Lines();
    lines->BeginUpdate();
    for (const QByteArray& line : Lines) {
        lines->SetLastLine(MergedLine(at, ShortName, line), runs);
        lines->Add("");
    }
    lines->EndUpdate();
    writeLog();
}

void TMergedWindow::SetTargets(const QStringList& Names) {
    const QString chosen = target_->currentText();
    target_->clear();
    target_->addItem(QStringLiteral("All windows"));
    target_->addItems(Names);
    // The one chosen stays chosen while it is open.
    const int again = target_->findText(chosen);
    // Index 0 is "All windows" and -1 means the name is gone; both select 0. A name that moved
    // from index 2 to 1 is followed by its text.
    target_->setCurrentIndex(again > 0 ? again : 0);
}

void TMergedWindow::SendClick(bool CrLf) {
    if (!send_) return;
    // The list has "All windows" in front, so index 0 becomes -1 for all and index 1 becomes 0,
    // the first name.
    send_(target_->currentIndex() - 1, TextToAnsi(sendEdit_->text()), CrLf);
    sendEdit_->selectAll();
}

void TMergedWindow::SaveClick() {
    SaveDialog.Title = QStringLiteral("Save Merged Data");
    if (SaveDialog.Execute(this)) view_->Lines()->SaveToFile(SaveDialog.FileName);
}

void TMergedWindow::LogToFileClick() {
    // Qt has already toggled the checkable action when triggered arrives. Setting it back first
    // leaves the mark right if the dialog is then cancelled.
    logAction_->setChecked(LiveLogRunning()); // the tick mark follows the log
    if (LiveLogRunning()) return StopLiveLog();
    LogDialog.Title = QStringLiteral("Log to File");
    if (LogDialog.Execute(this)) StartLiveLog(LogDialog.FileName);
}

void TMergedWindow::StartLiveLog(const QString& Path) {
    StopLiveLog();
    log_.Start(QFileInfo(Path).absoluteFilePath(), *view_->Lines());
    logAction_->setChecked(true);
}

// Does nothing without a running log, so closing the window and then destroying it may both call
// it.
void TMergedWindow::StopLiveLog() {
    if (!log_.IsRunning()) return;
    // The empty line kept for the next is no line of the log.
    log_.Write(*view_->Lines());
    log_.Stop(TTerminalLines());
    logAction_->setChecked(false);
}

void TMergedWindow::writeLog() {
    if (!log_.IsRunning()) return;
    log_.Write(*view_->Lines());
    if (log_.IsRunning()) return;
    logAction_->setChecked(false);
    ShowErrorBox(log_.Failure());
}

// The log gets the lines before they are cleared, or any not yet written would be missing from it.
// AddLines needs the empty line back, and the log is rewound because the view's lines start again
// from the top.
void TMergedWindow::ClearClick() {
    writeLog();
    view_->Lines()->Clear();
    view_->Lines()->Add("");
    log_.Rewind();
}

// Closing a widget may only hide it, so the log is ended here and does not wait for the
// destructor.
void TMergedWindow::closeEvent(QCloseEvent* event) {
    StopLiveLog();
    event->accept();
}

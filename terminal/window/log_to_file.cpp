// TForm1: File > Log to File. The lines of the view go to the end of a file
// as they are completed (TLiveLog). Each receive tick hands the new lines to
// the kernel, so a crash of the program loses nothing shown; once a second
// (Timer2) what was written is put on the disk with fdatasync, so a power
// cut loses at most the last second. Syncing every 20 ms tick instead would
// hold the window up for a disk's flush time fifty times a second.

#include "terminal/window/Unit1.h"

#include "platform/base/dialogs.h"
#include "platform/files/file_names.h"
#include "platform/widgets/status_bar.h"
#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_view.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

void TForm1::LogToFile1Click() {
    LogToFile1->setChecked(LiveLogRunning()); // the tick mark follows the log, not the click
    if (LiveLogRunning()) return StopLiveLog();
    SaveDialog2.Title = QStringLiteral("Log to File");
    SaveDialog2.InitialDir = Features.logFolder;
    SaveDialog2.Filters = {QStringLiteral("Lines as shown (*)"),
                           QStringLiteral("Raw bytes as received (*)")};
    SaveDialog2.FilterIndex = Features.rawLog ? 1 : 0;
    if (!SaveDialog2.Execute(this)) return;
    Features.rawLog = SaveDialog2.FilterIndex == 1;
    StartLiveLog(SaveDialog2.FileName, Features.rawLog);
}

bool TForm1::LogToFile(const QString& Path) {
    const QString path = AbsoluteFileName(Path);
    return RunHandler([&] { StartLiveLog(path); });
}

void TForm1::StartLiveLog(const QString& Path, bool Raw) {
    StopLiveLog();
    LiveLog.Start(Path, *Memo1->Lines(), Raw);
    Features.logFolder = QFileInfo(Path).absolutePath();
    liveLogChanged();
}

void TForm1::StopLiveLog() {
    if (!LiveLogRunning()) return;
    LiveLog.Stop(*Memo1->Lines());
    liveLogChanged();
    reportLiveLogFailure();
}

void TForm1::writeLiveLog(bool Last) {
    if (!LiveLogRunning()) return;
    LiveLog.Write(*Memo1->Lines(), Last);
    if (LiveLogRunning()) return;
    liveLogChanged();
    reportLiveLogFailureLater();
}

void TForm1::writeRawLog(const QByteArray& Bytes) {
    if (!LiveLogRunning() || !LiveLog.IsRaw()) return;
    LiveLog.WriteRaw(Bytes);
    if (LiveLogRunning()) return;
    liveLogChanged();
    reportLiveLogFailureLater();
}

void TForm1::syncLiveLog() {
    if (!LiveLogRunning()) return;
    LiveLog.Sync();
    if (LiveLogRunning()) return;
    liveLogChanged();
    reportLiveLogFailureLater();
}

void TForm1::liveLogChanged() {
    const bool running = LiveLogRunning();
    LogToFile1->setChecked(running);
    LogStatus->setVisible(running);
    if (!running) return;
    LogStatus->SetTexts((LiveLog.IsRaw() ? QStringLiteral("Raw log: ") : QStringLiteral("Log: ")) +
                            QFileInfo(LiveLog.FileName()).fileName(),
                        QStringLiteral("Log"));
    LogStatus->setToolTip(LiveLog.FileName());
}

void TForm1::reportLiveLogFailure() {
    // The log has stopped already, so the ticks that run while the box is
    // open write nothing more.
    if (!LiveLog.Failure().isEmpty()) MessageDlg(LiveLog.Failure(), mtError);
}

void TForm1::reportLiveLogFailureLater() {
    // Shown once the timer's handler has returned: a box open inside it
    // would hold that timer, and with the receive tick the link, until the
    // user closes it.
    if (LiveLog.Failure().isEmpty()) return;
    QTimer::singleShot(0, this, [Text = LiveLog.Failure()] { MessageDlg(Text, mtError); });
}

/*
 * Shows how a file transfer stands and lets the user cancel it. The window keeps no figures of its
 * own: Refresh reads them from the transfer and rewrites every label and the bar. Nothing here
 * calls Refresh after the constructor, so the owner has to call it for the display to move. The
 * transfer is held by reference and must outlive the window.
 */
#include "terminal/window/transfer_progress.h"

#include "transfer/file_transfer.h"
#include "transfer/transfer_text.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TTransferProgressWindow::TTransferProgressWindow(TFileTransfer& Transfer, QWidget* Parent)
    : QDialog(Parent), FTransfer(Transfer) {
    setModal(false);
    auto* column = new QVBoxLayout(this);
    FileLabel = new QLabel(this);
    column->addWidget(FileLabel);
    Bar = new QProgressBar(this);
    Bar->setMinimumWidth(360);
    column->addWidget(Bar);
    auto* grid = new QGridLayout;
    BytesLabel = new QLabel(this);
    RateLabel = new QLabel(this);
    TimeLeftLabel = new QLabel(this);
    RetriesLabel = new QLabel(this);
    grid->addWidget(BytesLabel, 0, 0);
    grid->addWidget(RateLabel, 0, 1);
    grid->addWidget(TimeLeftLabel, 1, 0);
    grid->addWidget(RetriesLabel, 1, 1);
    column->addLayout(grid);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    column->addWidget(CancelButton, 0, Qt::AlignRight);
    // Only asks the transfer to stop; the window itself stays open.
    connect(CancelButton, &QPushButton::clicked, this, [this] { FTransfer.Cancel(); });
    Refresh();
}

void TTransferProgressWindow::Refresh() {
    // One copy for the whole refresh, so that the bar, the bytes and the time left agree with each
    // other.
    const TTransferProgress p = FTransfer.Progress();
    const QString protocol = ProtocolName(FTransfer.Protocol());
    setWindowTitle(FTransfer.Sending() ? QStringLiteral("Sending File")
                                       : QStringLiteral("Receiving File"));
    FileLabel->setText(
        QStringLiteral("%1 %2 by %3")
            .arg(FTransfer.Sending() ? QStringLiteral("Sending") : QStringLiteral("Receiving"),
                 p.fileName.isEmpty() ? QStringLiteral("...") : QString::fromLatin1(p.fileName),
                 protocol));
    // At least 1 ms, as the first refresh can come before any time has passed and the rate divides
    // by it.
    const int64_t elapsed = std::max<int64_t>(FTransfer.ElapsedMs(), 1);
    // Bytes per second: 65536 bytes in 500 ms give 131072.
    const double rate = double(p.bytesDone) * 1000.0 / double(elapsed);
    if (p.bytesTotal > 0) {
        Bar->setRange(0, 1000);
        // In thousandths, so that a large file's size need not fit the bar's int: 65536 of 1048576
        // bytes gives 62. Capped at 1000 should more bytes come than announced.
        Bar->setValue(int(std::min<int64_t>(1000, p.bytesDone * 1000 / p.bytesTotal)));
        BytesLabel->setText(QStringLiteral("%1 of %2 bytes").arg(p.bytesDone).arg(p.bytesTotal));
        if (rate > 0) {
            // Whole seconds, rounded down: 983040 bytes left at 110500 a second are 8.9 s, shown
            // as 0:08. Minutes do not roll over into hours, so 3700 s reads 61:40.
            const int64_t left = int64_t(double(p.bytesTotal - p.bytesDone) / rate);
            TimeLeftLabel->setText(QStringLiteral("%1:%2 left")
                                       .arg(left / 60)
                                       .arg(left % 60, 2, 10, QLatin1Char('0')));
        } else {
            TimeLeftLabel->setText(QStringLiteral("time left not known yet"));
        }
    } else {
        Bar->setRange(0, 0); // a size not known: the bar just moves
        BytesLabel->setText(QStringLiteral("%1 bytes").arg(p.bytesDone));
        TimeLeftLabel->setText(QStringLiteral("time left not known"));
    }
    // A KB is 1000 bytes here: 110500 a second shows as 110.5.
    RateLabel->setText(QStringLiteral("%1 KB/s").arg(rate / 1000.0, 0, 'f', 1));
    if (FTransfer.Protocol() == TTransferProtocol::Plain)
        RetriesLabel->clear();
    else
        RetriesLabel->setText(p.retries == 1
                                  ? QStringLiteral("1 block sent again")
                                  : QStringLiteral("%1 blocks sent again").arg(p.retries));
}

// Runs for a close() from code as well as for the user's, so Cancel can also reach a transfer that
// has already ended.
void TTransferProgressWindow::closeEvent(QCloseEvent* Event) {
    FTransfer.Cancel();
    QDialog::closeEvent(Event);
}

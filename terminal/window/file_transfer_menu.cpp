// TForm1: files over the link: File > Send File... and Receive File..., the
// progress window while a transfer runs and its COMMAND lines. The dialogs
// and the progress window live here, beside the main window, because only
// its menu opens them and they write into its view about the session it
// holds, as the find bar does.

#include "terminal/window/Unit1.h"

#include "platform/base/dialogs.h"
#include "platform/files/file_names.h"
#include "terminal/window/receive_file_dialog.h"
#include "terminal/window/send_file_dialog.h"
#include "terminal/window/transfer_progress.h"
#include "transfer/file_transfer.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

void TForm1::buildTransferMenu(QMenu* file) {
    // After the items of old, whose order users' habits rely on.
    file->addSeparator();
    SendFile1 = file->addAction(QStringLiteral("Send File..."));
    SendFile1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U));
    ReceiveFile1 = file->addAction(QStringLiteral("Receive File..."));
    ReceiveFile1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    SendFileDialog = new TSendFileDialog(this);
    ReceiveFileDialog = new TReceiveFileDialog(this);
    Transfer = new TFileTransfer(Session, this);
}

void TForm1::wireTransfer() {
    connect(SendFile1, &QAction::triggered, this, Guarded(this, &TForm1::SendFile1Click));
    connect(ReceiveFile1, &QAction::triggered, this, Guarded(this, &TForm1::ReceiveFile1Click));
    connect(Transfer, &TFileTransfer::Progressed, this, [this] {
        if (TransferProgress) TransferProgress->Refresh();
    });
    connect(Transfer, &TFileTransfer::Finished, this,
            [this] { RunHandler([this] { transferFinished(); }); });
    Transfer->AskReplace = [this](const QString& Path) {
        return MessageDlg(QStringLiteral("%1 exists already in %2.\n\nReplace it? No keeps it and "
                                         "stores the new one beside it.")
                              .arg(QFileInfo(Path).fileName(), QFileInfo(Path).path()),
                          mtConfirmation, mbYes | mbNo) == mrYes;
    };
}

void TForm1::SendFile1Click() {
    if (Transfer->Running()) return;
    if (SendFileDialog->exec() != QDialog::Accepted) return;
    Transfer->StartSend(SendFileDialog->Request()); // a file or link that cannot: the error box
    transferStarted();
}

void TForm1::ReceiveFile1Click() {
    if (Transfer->Running()) return;
    if (ReceiveFileDialog->exec() != QDialog::Accepted) return;
    const TReceiveRequest request = ReceiveFileDialog->Request();
    if (request.protocol == TTransferProtocol::Xmodem) {
        // XMODEM names no file: the one the user gave is asked about now.
        const QString path = QDir(request.folder).filePath(request.xmodemName);
        if (QFileInfo(request.xmodemName).fileName() != request.xmodemName ||
            request.xmodemName.isEmpty())
            throw Exception(QStringLiteral("Give the file a name without a folder: ") +
                            request.xmodemName);
        if (QFileInfo::exists(path) &&
            MessageDlg(QStringLiteral("%1 exists already. Replace it?").arg(path), mtConfirmation,
                       mbYes | mbNo) != mrYes)
            return;
    }
    Transfer->StartReceive(request);
    transferStarted();
}

void TForm1::transferStarted() {
    // What waited for the tick went to the transfer: a request for the
    // first block that came before it began is answered at once.
    LogCommand(Transfer->StartLine());
    SendFile1->setEnabled(false);
    ReceiveFile1->setEnabled(false);
    delete TransferProgress;
    TransferProgress = new TTransferProgressWindow(*Transfer, this);
    TransferProgress->show();
    UpdateStatus();
}

void TForm1::transferFinished() {
    SendFile1->setEnabled(true);
    ReceiveFile1->setEnabled(true);
    if (TransferProgress) {
        TransferProgress->hide();
        TransferProgress->deleteLater();
        TransferProgress = nullptr;
    }
    showEverythingWaiting();
    LogCommand(Transfer->EndLine());
    UpdateStatus();
    const QString failure = Transfer->FailureText();
    if (!failure.isEmpty()) MessageDlg(failure, mtError);
}
